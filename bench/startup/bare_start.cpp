// The least a start of the edition must do, as a program of its own: with --jvm create the Java
// VM, then create an SDL software renderer over a frame-sized surface, present one frame and exit.
#include <SDL.h>
#include <jni.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    JavaVM* vm = nullptr;
    if (argc > 1 && std::strcmp(argv[1], "--jvm") == 0) {
        JavaVMOption options[1] = {{const_cast<char*>("-Xrs"), nullptr}};
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = 1;
        args.options = options;
        JNIEnv* env = nullptr;
        if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) {
            std::fputs("bare start: no JVM\n", stderr);
            return 1;
        }
    }
    if (SDL_Init(0) != 0) {
        return 1;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 640, 1136, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer == nullptr) {
        return 1;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    SDL_Quit();
    if (vm != nullptr) {
        vm->DestroyJavaVM();
    }
    return 0;
}
