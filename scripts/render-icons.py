#!/usr/bin/env python3
"""Renders src/app/resources/icons/morvane.svg to the PNG sizes kept beside it (librsvg and cairo
through ctypes, so nothing needs installing). Run it after editing the SVG and commit the PNGs."""
import ctypes as C
import pathlib

icons = pathlib.Path(__file__).resolve().parent.parent / "src/app/resources/icons"
rsvg = C.CDLL("librsvg-2.so.2")
cairo = C.CDLL("libcairo.so.2")
rsvg.rsvg_handle_new_from_file.restype = C.c_void_p
rsvg.rsvg_handle_new_from_file.argtypes = [C.c_char_p, C.c_void_p]
rsvg.rsvg_handle_render_cairo.argtypes = [C.c_void_p, C.c_void_p]
cairo.cairo_image_surface_create.restype = C.c_void_p
cairo.cairo_create.restype = C.c_void_p
cairo.cairo_create.argtypes = [C.c_void_p]
cairo.cairo_scale.argtypes = [C.c_void_p, C.c_double, C.c_double]
cairo.cairo_surface_write_to_png.argtypes = [C.c_void_p, C.c_char_p]
cairo.cairo_destroy.argtypes = [C.c_void_p]
cairo.cairo_surface_destroy.argtypes = [C.c_void_p]

handle = rsvg.rsvg_handle_new_from_file(str(icons / "morvane.svg").encode(), None)
if not handle:
    raise SystemExit("cannot read morvane.svg")
for size in (16, 32, 48, 64, 128, 256):
    surface = cairo.cairo_image_surface_create(0, size, size)  # 0: ARGB32
    cr = cairo.cairo_create(surface)
    cairo.cairo_scale(cr, size / 32, size / 32)
    rsvg.rsvg_handle_render_cairo(handle, cr)
    cairo.cairo_surface_write_to_png(surface, str(icons / f"morvane-{size}.png").encode())
    cairo.cairo_destroy(cr)
    cairo.cairo_surface_destroy(surface)
