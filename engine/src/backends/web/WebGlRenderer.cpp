/*
 * Draws sprite quads on the current WebGL context. Fills and pictures are only queued in m_batch;
 * submit(), run when the batch is full and again at the end of the frame, uploads their vertices
 * and issues one GL draw per queued SpriteDraw. Members such as m_program, m_boundTexture,
 * m_scissor and m_blending mirror the context's state so that calls changing nothing are skipped,
 * which means code that touches that state must update its mirror too. create() needs a current
 * context, beginFrame() must come before the frame's draws, and endFrame() flushes the queue and
 * then drops textures nobody else holds.
 */
#include "backends/web/WebGlRenderer.h"

#include "engine/Image.h"
#include "engine/Log.h"

#include <GLES2/gl2.h>
#include <emscripten/html5_webgl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zen::web {

namespace {

// Straight alpha in, colour times texel, or the colour alone for a fill: the same arithmetic and
// precision as the desktop's GL renderer so that both land on the same pixels.
const char* const kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform vec2 u_scale;
varying vec2 v_texCoord;
varying vec4 v_color;
void main()
{
    v_texCoord = a_texCoord;
    v_color = a_color;
    gl_Position = vec4(a_position.x * u_scale.x - 1.0, a_position.y * u_scale.y + 1.0, 0.0, 1.0);
}
)";

// Texture coordinates take highp where the fragment stage has it: mediump may carry only about ten
// bits of fraction, too few to address single texels in a large texture.
const char* const kTexturedShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
#define TEXCOORD_PRECISION highp
#else
#define TEXCOORD_PRECISION mediump
#endif
precision mediump float;
uniform sampler2D u_texture;
varying TEXCOORD_PRECISION vec2 v_texCoord;
varying vec4 v_color;
void main()
{
    gl_FragColor = texture2D(u_texture, v_texCoord) * v_color;
}
)";

// Linked with the same vertex shader as the textured program; the v_texCoord it leaves undeclared
// is simply dropped.
const char* const kSolidShader = R"(
precision mediump float;
varying vec4 v_color;
void main()
{
    gl_FragColor = v_color;
}
)";

// Both programs use these same locations, so the attribute pointers set once in bindState() stay
// right when submit() switches program.
enum Attribute : GLuint { kPosition = 0, kTexCoord = 1, kColor = 2 };

// Returns a shader the caller must delete, or 0 once the build log has been written out.
GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        // Zeroed, so that the text is terminated even when GL writes nothing into it.
        char text[512] = {};
        glGetShaderInfoLog(shader, sizeof text - 1, nullptr, text);
        log("RENDER: the WebGL %s shader does not build: %s",
            type == GL_VERTEX_SHADER ? "vertex" : "fragment", text);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The vertex shader with `fragment`, the attributes at their fixed places; 0 (logged) when it
// does not build.
GLuint link(const char* fragment)
{
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    // GL ignores a delete of shader 0, so there is no need to tell which of the two failed.
    if (vs == 0 || fs == 0) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Locations take effect only at the next link, so they have to be bound before glLinkProgram.
    glBindAttribLocation(program, kPosition, "a_position");
    glBindAttribLocation(program, kTexCoord, "a_texCoord");
    glBindAttribLocation(program, kColor, "a_color");
    glLinkProgram(program);
    // An attached shader is only marked here; GL frees it when the program that uses it goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
        log("RENDER: the WebGL program does not link");
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace

// Owns the programs and buffers. create() fills it step by step and may return early, so the
// destructor has to cope with names still 0: glDeleteBuffers skips them, and programs are checked.
// The context must still be current when it runs.
struct WebGlRenderer::Device {
    GLuint textured = 0; // the programs: colour times texel,
    GLuint solid = 0;    // and the colour alone
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    // GL silently ignores a uniform set at location -1.
    GLint texturedScale = -1;
    GLint solidScale = -1;

    ~Device()
    {
        glDeleteBuffers(1, &vertexBuffer);
        glDeleteBuffers(1, &indexBuffer);
        for (GLuint program : {textured, solid}) {
            if (program != 0) {
                glDeleteProgram(program);
            }
        }
    }
};

// A failure at any step returns null, and the local Device frees whatever was made until then.
std::unique_ptr<WebGlRenderer> WebGlRenderer::create(Size framePixels)
{
    if (emscripten_webgl_get_current_context() == 0) {
        log("RENDER: no WebGL context on the canvas");
        return nullptr;
    }
    auto device = std::make_unique<Device>();
    device->textured = link(kTexturedShader);
    device->solid = link(kSolidShader);
    if (device->textured == 0 || device->solid == 0) {
        return nullptr;
    }
    device->texturedScale = glGetUniformLocation(device->textured, "u_scale");
    device->solidScale = glGetUniformLocation(device->solid, "u_scale");
    // A sampler uniform is set on the program in use and stays with it, so once is enough. Unit 0
    // is the one bindState() makes active.
    glUseProgram(device->textured);
    glUniform1i(glGetUniformLocation(device->textured, "u_texture"), 0);

    // Every batch has the same index pattern, (0, 1, 3) and (0, 3, 2) of each quad: uploaded
    // once for the most quads a batch holds.
    std::vector<uint16_t> indices;
    // Quad q owns vertices 4q to 4q + 3: for q = 2 the base is 8 and the indices are 8, 9, 11, 8,
    // 11, 10. They are 16 bits wide, so kMaxQuads must not exceed 16384, whose last vertex is
    // 65535.
    indices.reserve(SpriteBatch::kMaxQuads * 6);
    for (size_t q = 0; q < SpriteBatch::kMaxQuads; ++q) {
        const auto base = static_cast<uint16_t>(q * 4);
        for (uint16_t i : {0, 1, 3, 0, 3, 2}) {
            indices.push_back(static_cast<uint16_t>(base + i));
        }
    }
    glGenBuffers(1, &device->indexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, device->indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                 indices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &device->vertexBuffer);
    if (glGetError() != GL_NO_ERROR) {
        log("RENDER: the WebGL buffers cannot be made");
        return nullptr;
    }
    // The constructor is private, out of std::make_unique's reach, hence the plain new.
    auto renderer = std::unique_ptr<WebGlRenderer>(new WebGlRenderer(framePixels, std::move(device)));
    renderer->bindState();
    return renderer;
}

WebGlRenderer::WebGlRenderer(Size framePixels, std::unique_ptr<Device> device)
    : m_frame(framePixels), m_device(std::move(device))
{
}

// Runs before the members are destroyed, so textures go first and m_device's programs and buffers
// after them, all needing the context.
WebGlRenderer::~WebGlRenderer()
{
    for (auto& [texture, entry] : m_textures) {
        if (entry.id != 0) {
            glDeleteTextures(1, &entry.id);
        }
    }
}

// Sets each piece of state together with its mirror. The mirrors are trusted from here on, so this
// has to run before the first frame.
void WebGlRenderer::bindState()
{
    // Nothing else draws on the context once the renderer is made: the state every draw shares
    // is set here once, and a frame only clears, uploads and draws.
    const Device& d = *m_device;
    glDisable(GL_SCISSOR_TEST);
    m_scissor = false;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    m_blending = true;
    // Colour becomes src * a + dst * (1 - a), while alpha adds the source's whole a.
    // Half-transparent ink over an opaque pixel gives 0.5 + 1 * (1 - 0.5) = 1, so an opaque canvas
    // stays opaque; GL_SRC_ALPHA for both would leave 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    glUseProgram(d.textured);
    m_program = d.textured;
    glActiveTexture(GL_TEXTURE0);
    // glVertexAttribPointer records the buffer bound at that moment, so the binding must precede
    // the pointers. It also stays in place for the uploads in submit().
    glBindBuffer(GL_ARRAY_BUFFER, d.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indexBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(SpriteVertex));
    glEnableVertexAttribArray(kPosition);
    glEnableVertexAttribArray(kTexCoord);
    glEnableVertexAttribArray(kColor);
    glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(SpriteVertex, x)));
    glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(SpriteVertex, u)));
    // Normalised: a byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(SpriteVertex, r)));
    // RGBA rows are a multiple of 4 bytes long, so this alignment expects no padding between them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The size argument is ignored: the letterbox is fitted from m_frame, given at construction. Size,
// scale and m_box are kept until outputResized() asks for a new reading.
void WebGlRenderer::beginFrame(Size, Color4F clear)
{
    if (!m_outputKnown) {
        int width = 0, height = 0;
        emscripten_webgl_get_drawing_buffer_size(emscripten_webgl_get_current_context(), &width, &height);
        m_outputKnown = true;
        if (width != m_outputWidth || height != m_outputHeight) {
            m_outputWidth = width;
            m_outputHeight = height;
            glViewport(0, 0, width, height);
            // Maps output pixels, y downwards, to GL's -1 to 1. At 800 by 600, sx is 0.0025, so x
            // = 800 gives 800 * 0.0025 - 1 = 1, and y = 600 gives -2 + 1 = -1, the bottom edge. An
            // empty canvas gets 0 instead of a division by zero.
            const float sx = width > 0 ? 2.0f / static_cast<float>(width) : 0.0f;
            const float sy = height > 0 ? -2.0f / static_cast<float>(height) : 0.0f;
            const Device& d = *m_device;
            // Uniforms belong to a program, so each needs its own copy of the scale, set while it
            // is in use. m_program must then name the one left in use.
            glUseProgram(d.solid);
            glUniform2f(d.solidScale, sx, sy);
            glUseProgram(d.textured);
            glUniform2f(d.texturedScale, sx, sy);
            m_program = d.textured;
            m_box = Letterbox::fit(m_frame, {static_cast<float>(width), static_cast<float>(height)});
        }
    }
    m_batch.begin(m_box);
    m_stats = {};
    // Rounded to bytes first, as the desktop's renderer clears.
    auto channel = [](float v) {
        // 0.5 becomes 127.5, rounds to 128 and is cleared as 128/255, about 0.502.
        return static_cast<float>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) / 255.0f;
    };
    const Color4F rounded{channel(clear.r), channel(clear.g), channel(clear.b), channel(clear.a)};
    // m_clear starts at -1, which no rounded channel can equal, so the first frame sets the
    // colour.
    if (!(rounded.r == m_clear.r && rounded.g == m_clear.g && rounded.b == m_clear.b &&
          rounded.a == m_clear.a)) {
        m_clear = rounded;
        glClearColor(rounded.r, rounded.g, rounded.b, rounded.a);
    }
    // The clear covers the whole canvas, bars included: a scissor the last frame's draws left
    // on would hold it to the last clip.
    if (m_scissor) {
        glDisable(GL_SCISSOR_TEST);
        m_scissor = false;
    }
    glClear(GL_COLOR_BUFFER_BIT);
}

void WebGlRenderer::fillRect(const AffineTransform& world, const Rect& rect, Color4B color)
{
    // Makes room before queueing, so a frame with more than one batch of quads takes several
    // uploads.
    if (m_batch.full()) {
        submit();
    }
    m_batch.fill(world, rect, color);
}

void WebGlRenderer::drawTexturedQuad(const AffineTransform& world, const TexturedQuad& quad)
{
    if (m_batch.full()) {
        submit();
    }
    m_batch.quad(world, quad);
}

void WebGlRenderer::pushClip(const Rect& framePixels)
{
    m_batch.pushClip(framePixels);
}

void WebGlRenderer::popClip()
{
    m_batch.popClip();
}

void WebGlRenderer::endFrame()
{
    // The queue has to be drawn first, since its draws look their textures up in m_textures, which
    // releaseUnused() prunes.
    submit();
    releaseUnused();
}

// Returns the GL name, uploading on first use, or 0 on failure. The entry is made before the
// upload is tried, so a failed texture is neither retried nor logged again while its entry lasts.
unsigned WebGlRenderer::deviceTexture(const Texture& texture)
{
    auto found = m_textures.find(&texture);
    if (found != m_textures.end()) {
        return found->second.id;
    }
    DeviceTexture& entry = m_textures[&texture];
    // Ptr counts references on a non-const object, hence the cast.
    entry.texture = Ptr<Texture>(const_cast<Texture*>(&texture));
    const Image pixels = texture.toImage();
    if (pixels.empty()) {
        log("RENDER: texture %s has no pixels to upload", texture.key().c_str());
        return 0;
    }
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    m_boundTexture = id;
    // Scaled pictures filtered smoothly, as the desktop's GPU renderer draws them; clamped, which
    // a WebGL 1 texture of any size needs.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pixels.width(), pixels.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    if (glGetError() != GL_NO_ERROR) {
        log("RENDER: texture %s (%dx%d) cannot be uploaded", texture.key().c_str(), pixels.width(),
            pixels.height());
        // Deleting the bound texture leaves 0 bound, and the mirror has to follow.
        glDeleteTextures(1, &id);
        m_boundTexture = 0;
        return 0;
    }
    entry.id = id;
    return id;
}

// Leaves the queue empty, so calling it again at once does nothing.
void WebGlRenderer::submit()
{
    if (m_batch.empty()) {
        return;
    }
    // Textures first: an upload binds its own texture.
    for (const SpriteDraw& draw : m_batch.draws()) {
        if (draw.texture != nullptr) {
            deviceTexture(*draw.texture);
        }
    }
    const auto& vertices = m_batch.vertices();
    const size_t bytes = vertices.size() * sizeof(SpriteVertex);
    // The buffer's storage is made once, for the most a frame has needed, and written over in
    // place: a call for the upload and none for its storage, whose size the page would otherwise
    // check and reallocate every frame.
    if (bytes > m_vertexCapacity) {
        // Doubles up to a full batch's size, but never below what is needed now: with 4000 bytes
        // held and 5000 wanted it makes 8000, if the cap allows.
        m_vertexCapacity = std::max(bytes, std::min(m_vertexCapacity * 2, SpriteBatch::kMaxQuads * 4 * sizeof(SpriteVertex)));
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertexCapacity), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices.data());
    ++m_stats.uploads;

    // Scissor and blending are left as the last draw set them, from one frame to the next.
    for (const SpriteDraw& draw : m_batch.draws()) {
        // The first loop gave each texture an entry, so this lookup adds none.
        const unsigned id = draw.texture != nullptr ? m_textures[draw.texture].id : 0;
        if (draw.texture != nullptr && id == 0) {
            continue; // logged when its upload failed
        }
        if (draw.clip < 0) {
            if (m_scissor) {
                glDisable(GL_SCISSOR_TEST);
                m_scissor = false;
            }
        } else {
            // With an output 600 high, a clip at y = 100 that is 50 high starts at GL row 600 -
            // 100 - 50 = 450.
            const ClipBox& clip = m_batch.clips()[static_cast<size_t>(draw.clip)];
            // GL's scissor counts rows from the bottom.
            const ClipBox box{clip.x, m_outputHeight - clip.y - clip.h, clip.w, clip.h};
            if (!m_scissor) {
                glEnable(GL_SCISSOR_TEST);
                m_scissor = true;
            }
            // GL keeps its rectangle while the test is off, so this comparison holds across
            // unclipped draws.
            if (!(box == m_scissorBox)) {
                glScissor(box.x, box.y, box.w, box.h);
                m_scissorBox = box;
            }
        }
        // Blending should be the opposite of opaque, so equal values mean the device is in the
        // wrong mode.
        if (draw.opaque == m_blending) {
            m_blending = !draw.opaque;
            if (m_blending) {
                glEnable(GL_BLEND);
            } else {
                glDisable(GL_BLEND);
            }
        }
        const unsigned program = draw.texture != nullptr ? m_device->textured : m_device->solid;
        if (program != m_program) {
            glUseProgram(program);
            m_program = program;
        }
        // Fills have id 0 and leave the bound texture alone, ready for the next picture.
        if (id != 0 && id != m_boundTexture) {
            glBindTexture(GL_TEXTURE_2D, id);
            m_boundTexture = id;
        }
        // The last argument is a byte offset into the index buffer: firstQuad = 10 starts at 10 *
        // 6 * 2 = 120 bytes, whose indices begin at vertex 40.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(draw.quads * 6), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(draw.firstQuad * 6 * sizeof(uint16_t)));
        ++m_stats.drawCalls;
        m_stats.quads += static_cast<int>(draw.quads);
    }
    m_batch.clearQueued();
}

void WebGlRenderer::releaseUnused()
{
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        // A count of 1 is the entry's own Ptr. Erasing the entry gives up that last reference, so
        // the texture must not be used afterwards.
        if (it->second.texture->refCount() == 1) {
            if (it->second.id != 0) {
                glDeleteTextures(1, &it->second.id);
                if (it->second.id == m_boundTexture) {
                    m_boundTexture = 0; // deleting a bound texture unbinds it
                }
            }
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace zen::web
