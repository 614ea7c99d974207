# The engine of the web edition (WebAssembly, built by scripts/build-web): the same modules, with
# the browser behind the seams that the desktop fills with its own parts. HTTP is the browser's
# fetch, the frame loop its animation frames, the host and its web view the page's JavaScript
# (reached through the JNI seam, see backends/web/ScriptJavaVm.cpp). SDL2, SDL2_image, SDL2_ttf
# and SDL2_mixer are static builds from the cache of scripts/build-web.
find_package(SDL2 REQUIRED CONFIG)
# SDL2_image's own package file asks for libpng and libjpeg even when its built-in decoders
# stand in for them: the static library is taken as it is.
find_library(ZINDREL_SDL2_IMAGE_LIBRARY SDL2_image REQUIRED)
add_library(zindrel_sdl2_image STATIC IMPORTED)
set_target_properties(zindrel_sdl2_image PROPERTIES IMPORTED_LOCATION ${ZINDREL_SDL2_IMAGE_LIBRARY})
find_package(SDL2_ttf REQUIRED CONFIG)
find_package(SDL2_mixer REQUIRED CONFIG)
find_package(tinyxml2 REQUIRED CONFIG)
find_path(ZINDREL_JNI_INCLUDE_DIR jni.h REQUIRED)

set(ENGINE_WEB_SOURCES
  src/Application.cpp src/Backends.cpp src/FramePacer.cpp src/Log.cpp src/Platform.cpp src/Random.cpp
  src/Node.cpp src/Scene.cpp src/Stage.cpp src/Transition.cpp src/View.cpp
  src/nodes/Label.cpp src/nodes/NineSliceSprite.cpp src/nodes/ScrollView.cpp src/nodes/Sprite.cpp
  src/nodes/TextField.cpp
  src/Action.cpp src/ActionManager.cpp src/Scheduler.cpp
  src/Input.cpp
  src/FileUtils.cpp src/resources/BitmapFont.cpp src/resources/PropertyList.cpp
  src/resources/SpriteFrameCache.cpp src/resources/TextureCache.cpp src/resources/Utf8.cpp
  src/PixelFormat.cpp src/render/Image.cpp src/render/Texture.cpp
  src/audio/AudioPlayer.cpp
  src/jni/Jni.cpp
  src/device/Device.cpp src/device/DeviceLanguage.cpp
  src/webview/WebView.cpp
  src/backends/headless/AudioRecorder.cpp src/backends/headless/HeadlessBackends.cpp
  src/backends/headless/HeadlessPlatform.cpp
  src/backends/sdl/SdlBackends.cpp src/backends/sdl/SdlImage.cpp src/backends/sdl/SdlRenderer.cpp
  src/backends/sdl/SdlSystemFont.cpp src/backends/sdl/SdlTtfText.cpp
  src/backends/sdl/SdlTexture.cpp src/backends/sdl/SdlVideo.cpp src/backends/sdl/SdlWindowPlatform.cpp
  src/backends/sdl/audio/SdlAudioPlayer.cpp
  src/backends/host/HostWebView.cpp
  src/backends/web/FetchHttpClient.cpp src/backends/web/ScriptJavaVm.cpp src/backends/web/WebBackends.cpp
  src/backends/web/SpriteBatch.cpp src/backends/web/WebGlRenderer.cpp src/backends/web/WebPlatform.cpp)

zindrel_add_library(zindrel_engine STATIC
  SOURCES ${ENGINE_WEB_SOURCES}
  INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/host/include
  PRIVATE_LIBS SDL2::SDL2-static zindrel_sdl2_image SDL2_ttf::SDL2_ttf-static
    SDL2_mixer::SDL2_mixer-static tinyxml2::tinyxml2)
target_include_directories(zindrel_engine PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_include_directories(zindrel_engine SYSTEM PUBLIC ${ZINDREL_JNI_INCLUDE_DIR})
target_compile_definitions(zindrel_engine PUBLIC ZINDREL_ENGINE_HAS_SDL_WINDOW=1 ZINDREL_ENGINE_HAS_SDL_AUDIO=1
  ZINDREL_ENGINE_HAS_EMBEDDED_JVM=0)
target_link_options(zindrel_engine INTERFACE -sFETCH=1)
