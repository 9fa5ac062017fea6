/* The native anchor of the render3d benchmark: the same 100,352-triangle textured, lit sphere and the
 * same 20 full-target textured, lit quads drawn at 1024 x 768 through a surfaceless EGL context into a
 * frame buffer object (on the host's software rasteriser). Each run draws each scene once after one
 * warm-up draw and prints "RESULT sphere SECONDS" and "RESULT quads SECONDS"; tools/bench.sh builds it
 * with the host compiler and bench/render3d_gl.py alternates its runs with ours. */
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#define WIDTH 1024
#define HEIGHT 768

/* The monotonic clock never steps back when the wall clock is set, so a difference of two readings
   is a valid duration in seconds. */
static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

/* The three float arrays run in parallel, one entry per vertex (3, 3 and 2 floats), and indices
   refer to all of them at once. indexCount counts indices, not triangles. */
typedef struct {
    float* positions;
    float* normals;
    float* uv;
    unsigned* indices;
    int vertexCount;
    int indexCount;
} Mesh;

/* Walks a latitude and longitude grid from the +y pole down to the -y pole, then joins
   neighbouring rings with two triangles per cell. With 224 segments and 224 rings that is 225 *
   225 = 50,625 vertices and 6 * 224 * 224 = 301,056 indices, hence 100,352 triangles. */
static Mesh Sphere(int segments, int rings, float radius, float z)
{
    Mesh m;
    const double pi = acos(-1.0);
    m.vertexCount = (segments + 1) * (rings + 1);
    m.indexCount = 6 * segments * rings;
    m.positions = malloc(sizeof(float) * 3 * m.vertexCount);
    m.normals = malloc(sizeof(float) * 3 * m.vertexCount);
    m.uv = malloc(sizeof(float) * 2 * m.vertexCount);
    m.indices = malloc(sizeof(unsigned) * m.indexCount);
    int v = 0, k = 0;
    for (int r = 0; r <= rings; r++) {
        const double theta = pi * r / rings;
        /* The inclusive bound repeats the first column's positions at the end of each ring. The
           seam needs both: its u is 0 on one side and 4 on the other, and sharing the vertices
           would squeeze the whole texture backwards into the last segment. */
        for (int i = 0; i <= segments; i++, v++) {
            const double phi = 2.0 * pi * i / segments;
            const float n[3] = {(float)(sin(theta) * cos(phi)), (float)cos(theta), (float)(sin(theta) * sin(phi))};
            for (int c = 0; c < 3; c++) {
                m.normals[3 * v + c] = n[c];
                /* Only z is shifted, to place the sphere in front of the eye; the normal stays the
                   plain unit direction from the sphere's centre. */
                m.positions[3 * v + c] = radius * n[c] + (c == 2 ? z : 0.0f);
            }
            m.uv[2 * v] = (float)(4.0 * i / segments);
            m.uv[2 * v + 1] = (float)(2.0 * r / rings);
        }
    }
    const int row = segments + 1;
    for (int r = 0; r < rings; r++) {
        for (int i = 0; i < segments; i++) {
            /* For 224 segments, cell r = 1, i = 0 gives p = 225, q = 226 and, one ring lower, u =
               450, w = 451. */
            const unsigned p = r * row + i, q = p + 1, u = p + row, w = u + 1;
            /* Seen from outside, both triangles run counter-clockwise, GL's default front face.
               Reversing the order would make culling drop the near half of the sphere and keep the
               far one. */
            const unsigned tri[6] = {p, q, u, q, w, u};
            for (int c = 0; c < 6; c++)
                m.indices[k++] = tri[c];
        }
    }
    return m;
}

/* Builds 20 separate quads of four vertices and two triangles each, stacked along z and facing the
   eye. */
static Mesh Quads(void)
{
    Mesh m;
    m.vertexCount = 80;
    m.indexCount = 120;
    m.positions = malloc(sizeof(float) * 3 * 80);
    m.normals = malloc(sizeof(float) * 3 * 80);
    m.uv = malloc(sizeof(float) * 2 * 80);
    m.indices = malloc(sizeof(unsigned) * 120);
    for (int k = 0; k < 20; k++) {
        /* z runs from -2.95 to -2.0, so the quads are drawn far to near and each passes the depth
           test over the one before: every pixel is shaded 20 times. The half-size w equals the
           distance, while the view reaches only 0.67 of it sideways and 0.5 upwards, so each quad
           covers the whole target. */
        const float z = -2.95f + 0.05f * k, w = -z;
        const float corners[4][2] = {{-w, -w}, {w, -w}, {w, w}, {-w, w}};
        for (int c = 0; c < 4; c++) {
            const int v = 4 * k + c;
            m.positions[3 * v] = corners[c][0];
            m.positions[3 * v + 1] = corners[c][1];
            m.positions[3 * v + 2] = z;
            m.normals[3 * v] = 0.3f;
            m.normals[3 * v + 1] = 0.2f;
            m.normals[3 * v + 2] = 0.93f;
            /* For k = 0 the coordinates span -8.85 to 8.85, which relies on the texture's repeat
               mode; the 0.1 * k slides the pattern from quad to quad. */
            m.uv[2 * v] = corners[c][0] * 3.0f + 0.1f * k;
            m.uv[2 * v + 1] = corners[c][1] * 3.0f;
        }
        const unsigned b = 4 * k, tri[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        for (int c = 0; c < 6; c++)
            m.indices[6 * k + c] = tri[c];
    }
    return m;
}

/* Returns the seconds for one draw of the mesh. The arrays are read from client memory, so
   fetching the vertices is part of the time. */
static double Draw(const Mesh* m)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    /* Finishes the clear before the clock starts, so that its cost is not counted. */
    glFinish();
    const double start = Now();
    glVertexPointer(3, GL_FLOAT, 0, m->positions);
    glNormalPointer(GL_FLOAT, 0, m->normals);
    glTexCoordPointer(2, GL_FLOAT, 0, m->uv);
    glDrawElements(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_INT, m->indices);
    /* GL may return from the draw call before the pixels are done; without this wait the time
       could cover little more than submitting the work. */
    glFinish();
    return Now() - start;
}

int main(void)
{
    PFNEGLGETPLATFORMDISPLAYEXTPROC getDisplay =
        (PFNEGLGETPLATFORMDISPLAYEXTPROC)eglGetProcAddress("eglGetPlatformDisplayEXT");
    EGLDisplay display = getDisplay ? getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, NULL)
                                    : EGL_NO_DISPLAY;
    /* The API must be bound before the context is created, since EGL otherwise defaults to OpenGL
       ES, which lacks the fixed-function calls used below. */
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, NULL, NULL) || !eglBindAPI(EGL_OPENGL_API)) {
        fprintf(stderr, "render3d_gl: no surfaceless display\n");
        return 1;
    }
    /* Drawing goes to a frame buffer object: the context needs no configuration of a surface. */
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, NULL);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        fprintf(stderr, "render3d_gl: no context\n");
        return 1;
    }
    GLuint frame, buffers[2];
    glGenFramebuffers(1, &frame);
    glBindFramebuffer(GL_FRAMEBUFFER, frame);
    glGenRenderbuffers(2, buffers);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, WIDTH, HEIGHT);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, WIDTH, HEIGHT);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        fprintf(stderr, "render3d_gl: incomplete frame buffer\n");
        return 1;
    }
    glViewport(0, 0, WIDTH, HEIGHT);

    /* The renderer's default camera: eye at the origin looking down -z, view 2 x 2, near 0.1, far 1000. */
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    /* At 1024 x 768, r = 0.0667 and t = 0.05 on the near plane 0.1 away. At the sphere's distance
       of 3 the view is therefore 2 to each side and 1.5 up and down, which holds its radius of 1. */
    const double n = 0.1, r = WIDTH * n / (HEIGHT * 2.0), t = n / 2.0;
    glFrustum(-r, r, -t, t, n, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    static unsigned texels[256 * 256];
    for (int y = 0; y < 256; y++) {
        for (int x = 0; x < 256; x++)
            texels[y * 256 + x] = ((x / 16 + y / 16) & 1) ? 0xFFC06030u : 0xFFB0E0F0u; /* RGBA bytes */
    }
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    /* The default minifying filter expects mipmaps, and with only level 0 loaded the texture would
       be incomplete and not applied. */
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    /* Multiplies the lit colour by the texel, so both lighting and texture affect each pixel. */
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);

    /* The default light set: one white directional light and a dim ambient light. */
    const GLfloat direction[4] = {-0.4082f, 0.8165f, 0.4082f, 0.0f}, white[4] = {1, 1, 1, 1},
                  ambient[4] = {0.075f, 0.075f, 0.075f, 1}, diffuse[4] = {0.6f, 0.6f, 0.6f, 1},
                  specular[4] = {0.5f, 0.5f, 0.5f, 1}, emission[4] = {0.1f, 0.1f, 0.1f, 1};
    /* The zero fourth component makes this a direction towards the light. GL transforms it by the
       modelview matrix current at this call, so the identity must already be loaded. */
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 5.0f);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);

    Mesh sphere = Sphere(224, 224, 1.0f, -3.0f), quads = Quads();
    /* The warm-up draw's time is dropped, which keeps first-use costs out of the printed figure. */
    Draw(&sphere);
    printf("RESULT sphere %.6f\n", Draw(&sphere));
    Draw(&quads);
    /* The quads already face the eye, so they are drawn with culling on or off. */
    glDisable(GL_CULL_FACE);
    printf("RESULT quads %.6f\n", Draw(&quads));
    /* GL keeps an error recorded until it is read, so one check here catches a failure in the
       calls above. It comes after the results are printed, so the exit code tells whether they
       count. */
    if (glGetError() != GL_NO_ERROR) {
        fprintf(stderr, "render3d_gl: a GL call failed\n");
        return 1;
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    return 0;
}
