// The outside references of the benchmarks, built natively with the host's compiler from Debian's
// packages (tools/bench.sh): the same cases as ours through an outside dab drawer, an outside flood
// fill and an outside text layout. Each run is one round of one benchmark, its cases interleaved as
// ours are; it prints one "ROW case value" line per case, the value in the unit ours prints for the
// same case (dabs/s, filled Mpixel/s, milliseconds).
#include <cairo.h>
#include <pango/pangocairo.h>
#include <vips/vips.h>

#include <libmypaint/mypaint-fixed-tiled-surface.h>
#include <libmypaint/mypaint-surface.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../BenchPictures.h"
#include "../ReferenceStroke.h"

namespace {

double Seconds()
{
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Every dab of the reference stroke through the outside dab drawer onto one 4096 x 4096 surface
// that the cases share, as ours share their stroke buffer: radius r, the pressure as its opacity, hard (hardness 1) or smooth (0.5). The library
// has one way to lay a dab, so the over and larger-alpha cases of ours meet the same work here.
int BrushDabs()
{
    MyPaintFixedTiledSurface* surface = mypaint_fixed_tiled_surface_new(kReferenceStrokeSide, kReferenceStrokeSide);
    if (!surface) {
        std::printf("no memory for the surface\n");
        return 1;
    }
    MyPaintSurface* s = mypaint_fixed_tiled_surface_interface(surface);
    const std::vector<ReferenceSample> stroke = ReferenceStroke();
    auto run = [&](const std::vector<ReferenceDab>& dabs, int radius, float hardness) {
        const double start = Seconds();
        mypaint_surface_begin_atomic(s);
        for (const ReferenceDab& d : dabs)
            mypaint_surface_draw_dab(s, float(d.x), float(d.y), float(radius), 0.125f, 0.25f, 0.5f,
                                     float(d.opacity) / 65280.0f, hardness, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        MyPaintRectangle roi;
        mypaint_surface_end_atomic(s, &roi);
        return Seconds() - start;
    };
    // One untimed pass of the widest dabs first, as ours has: every page of the surface the cases reach is
    // touched before the figures.
    run(PlaceReferenceDabs(stroke, 16.0), 64, 0.5f);
    for (int radius : {4, 16, 64})
        for (int perRadius : {2, 4}) {
            const std::vector<ReferenceDab> dabs = PlaceReferenceDabs(stroke, double(radius) / perRadius);
            for (const char* kind : {"smooth", "hard"})
                for (const char* over : {"over", "max"}) {
                    const double seconds = run(dabs, radius, std::strcmp(kind, "hard") == 0 ? 1.0f : 0.5f);
                    std::printf("ROW %s_r%d_s%d_%s %.1f\n", kind, radius, perRadius, over, dabs.size() / seconds);
                }
        }
    mypaint_surface_unref(s);
    return 0;
}

// The contiguous exact fill from (0, 0) of each fill picture through the outside flood fill: it
// tests the 16-bit picture and writes a one-byte mask, as our search does.
int FloodFill()
{
    for (int index = 0; index < 2; index++) {
        const BenchFillPicture& p = kBenchFillPictures[index];
        const std::vector<BenchPixel> pixels = BenchFillPixels(index);
        VipsImage* picture = vips_image_new_from_memory(pixels.data(), pixels.size() * sizeof(BenchPixel), p.width,
                                                        p.height, 4, VIPS_FORMAT_USHORT);
        VipsImage* black = nullptr;
        if (!picture || vips_black(&black, p.width, p.height, nullptr)) {
            std::printf("could not make the pictures\n");
            return 1;
        }
        VipsImage* mask = vips_image_copy_memory(black);
        g_object_unref(black);
        if (!mask || vips_image_inplace(mask)) {
            std::printf("could not make the mask\n");
            return 1;
        }
        double ink = 255.0;
        // One untimed fill first, as ours has.
        vips_draw_flood(mask, &ink, 1, 0, 0, "test", picture, "equal", TRUE, nullptr);
        for (const char* tiling : {"one", "tiles"}) {
            std::memset(VIPS_IMAGE_ADDR(mask, 0, 0), 0, size_t(p.width) * p.height);
            const double start = Seconds();
            const int failed =
                vips_draw_flood(mask, &ink, 1, 0, 0, "test", picture, "equal", TRUE, nullptr);
            const double seconds = Seconds() - start;
            if (failed) {
                std::printf("the flood fill failed: %s\n", vips_error_buffer());
                return 1;
            }
            int64_t filled = 0;
            const unsigned char* m = VIPS_IMAGE_ADDR(mask, 0, 0);
            for (size_t i = 0; i < size_t(p.width) * p.height; i++)
                filled += m[i] != 0;
            std::printf("ROW %s_%s_contiguous_exact %.1f\n", p.name, tiling, double(filled) / seconds / 1e6);
        }
        g_object_unref(mask);
        g_object_unref(picture);
    }
    return 0;
}

// The typing cases through an outside text layout: the text set again with one character inserted,
// laid out and drawn whole onto a 1024 x 2400 picture, as the library does on every change.
int TextLayout()
{
    const int lineLength = 80;
    auto text = [&](int n) {
        std::string s;
        for (int i = 0; i < n; i++)
            s += (i + 1) % (lineLength + 1) == 0 ? '\n' : char('!' + (i * 7) % 94);
        return s;
    };
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1024, 2400);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans 10.5px");
    pango_font_description_set_absolute_size(font, 14 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    auto typed = [&](const std::string& s) {
        const double start = Seconds();
        pango_layout_set_text(layout, s.data(), int(s.size()));
        PangoRectangle ink, logical;
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, layout);
        cairo_surface_flush(surface);
        return (Seconds() - start) * 1e3;
    };
    const std::string large = text(10000);
    const int middle = 61 * (lineLength + 1) + lineLength / 2;
    typed(large);
    std::printf("ROW type_end_10000 %.4f\n", typed(large + "x"));
    std::printf("ROW type_mid_10000 %.4f\n", typed(large.substr(0, middle) + "x" + large.substr(middle)));
    double total = 0.0;
    std::string line;
    for (int i = 0; i < 100; i++) {
        line += char('a' + i % 26);
        total += typed(line);
    }
    std::printf("ROW type_100 %.4f\n", total / 100);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]))
        return 1;
    const std::string which = argc > 1 ? argv[1] : "";
    int result = 2;
    if (which == "brush_dabs")
        result = BrushDabs();
    else if (which == "flood_fill")
        result = FloodFill();
    else if (which == "textlayout")
        result = TextLayout();
    else
        std::printf("usage: outside_reference brush_dabs | flood_fill | textlayout\n");
    vips_shutdown();
    return result;
}
