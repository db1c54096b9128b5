// Filled shapes, outlines and flood fill on any device: rectangles,
// polygons, triangles, circles, ellipses, arcs and pies.
//
// Every shape is drawn as horizontal runs through the device's run slots
// (HLine for a solid copy, StyledHLine otherwise), so the raster mode, the
// fill pattern, the depth and the card's access kind all come from the
// device and nothing here depends on them.  8-bit devices have no run
// slots; there the same run routines move palette indices, and add and
// subtract saturate the index (at 255 and 0).  The smoothed forms blend their
// edge pixels through the BlendPixel slot instead.
//
// Coordinates are relative to the viewport's corner (viewLeft, viewTop),
// 32-bit signed, and every shape is clipped to the viewport as far as it
// lies on the device.  Modes other than a solid copy go through
// StyledHLine, whose coordinates are 16-bit: they reach the columns and
// rows up to 32767 from the viewport's corner.
//
// The sample rule.  Integer coordinates name pixel centres.  A pixel
// belongs to a shape when its centre lies inside the shape's exact outline;
// a centre that lies exactly on the outline is settled as if the centre sat
// an infinitesimal step to the right and a far smaller step down (the
// top-left rule): a centre on a left or top edge is inside, one on a right
// or bottom edge is outside.  Shapes that share an edge therefore neither
// overlap nor leave a gap: a triangle fan, a grid of rectangles or the pies
// of one circle drawn in XOR mode flip every pixel exactly once.
//
// - Rectangles and polygons have their corners at the given points: the
//   rectangle from (x1, y1) to (x2, y2) covers the columns x1 ... x2 - 1 and
//   the rows y1 ... y2 - 1 (the corners in either order), exactly the pixels
//   of FillPolygon over its four corners.
// - A circle of radius r around (cx, cy) is the disc of radius r + 1/2
//   around that pixel's centre, so it spans the 2r + 1 columns cx - r ...
//   cx + r and is symmetric in both axes; an ellipse likewise has the
//   half-axes rx + 1/2 and ry + 1/2.  No pixel centre ever lies on such a
//   curve, so the rule is not needed there.
// - Pies and arcs cut the circle along rays from its centre at the start
//   and end angle, in whole degrees, counter-clockwise on the screen from
//   the positive x axis (90 points up).  A ray's direction is the integer
//   vector (round(2^24 cos a), -round(2^24 sin a)), so pixels on either side
//   of a ray are told apart exactly.  The sector runs counter-clockwise from
//   start to end: end - start is taken modulo 360, 0 draws nothing, and a
//   difference of 360 or more in either direction draws the whole circle.
//
// Outlines are the borders of their fills: DrawRect, DrawPolygon,
// DrawCircle and DrawEllipse draw the pixels of the matching fill that have
// a left, right, upper or lower neighbour outside it (the viewport's edge
// does not count as outside).  They never leave the fill, never miss a
// pixel on the way round, and a shape too thin to have an inside is drawn
// whole.  DrawArc is the part of DrawCircle's outline inside the sector.
// Being runs of a fill's border, outlines take the fill pattern and the
// raster mode like the fills; the device's LineStyle, which counts the
// pixels of a line in the order they are drawn, belongs to DrawLine and
// does not apply to them.
//
// Bad input never faults, never writes outside the viewport and never
// hangs: points and radii anywhere in the 32-bit range work (a radius
// above kMaxShapeRadius, a negative radius or a polygon of fewer than 3
// points draws nothing); the routines that need memory say so in their
// ErrorCode.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "device/device.h"

namespace orbex {

/// Shape flags in the low bits of a shape's `mode` word; its top byte is the
/// RasterMode (`RasterCopy` ... `RasterXor` shifted by `kRasterModeShift`).
/// `kShapeSmooth`: antialias the edge (polygons, triangles, circles and
/// ellipses at 15, 16, 24 and 32 bits; the raster mode and fill pattern are
/// then ignored and the edge pixels are blended with their coverage).  A
/// row of coverage wider than 1024 pixels comes from the heap; without it
/// the plain fill is drawn instead.
inline constexpr uint32_t kShapeSmooth = 1u << 0;
/// Polygons: the non-zero winding rule (a pixel is inside when the outline
/// winds around its centre at all); without it the even-odd rule (an odd
/// number of windings).
inline constexpr uint32_t kShapeNonZero = 1u << 1;

/// Largest radius (and half-axis) a circle, ellipse, arc or pie may have; a
/// larger one draws nothing.  Far beyond any device, and small enough for
/// the exact inside test in 128-bit integers.
inline constexpr int32_t kMaxShapeRadius = (1 << 30) - 1;

/// Most points a polygon may have (a larger count returns
/// `kErrorOutOfRange` and draws nothing).
inline constexpr uint32_t kMaxPolygonPoints = 1u << 24;

/// One polygon corner, viewport-relative.
struct ShapePoint {
    int32_t x;  ///< column, relative to viewLeft
    int32_t y;  ///< row, relative to viewTop
};

/// Fills the rectangle with corners (x1, y1) and (x2, y2): columns
/// min(x1, x2) ... max(x1, x2) - 1, rows min(y1, y2) ... max(y1, y2) - 1.
/// `colour` is a pixel value of the device's depth; `mode` carries the
/// RasterMode in its top byte (the fill pattern comes from the device).
/// Equal x or y draws nothing.
void FillRect(Device& device, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
              uint32_t mode);

/// The border of FillRect's rectangle, one pixel wide, in the same mode.
void DrawRect(Device& device, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
              uint32_t mode);

/// Fills the polygon through `count` points (closed from the last point back
/// to the first; simple, concave or self-intersecting) with the even-odd
/// rule, or the non-zero rule when `mode` has `kShapeNonZero`; smoothed with
/// `kShapeSmooth`.  Returns 0 (also for fewer than 3 points, which draw
/// nothing), `kErrorGeneric` for a null `points` with a nonzero count,
/// `kErrorOutOfRange` above `kMaxPolygonPoints` points, `kErrorOutOfMemory`
/// (0x2005) when the machine's heap cannot hold the edge lists of a large
/// polygon: nothing is drawn when the sorted edge list does not fit, and
/// the rows above the point where a list of crossing edges could not grow
/// stay drawn.  The caller keeps the points.
ErrorCode FillPolygon(Device& device, const ShapePoint* points, uint32_t count, uint32_t colour,
                      uint32_t mode);

/// The border of FillPolygon's pixels (same rule, same results); smoothing
/// does not apply to outlines.
ErrorCode DrawPolygon(Device& device, const ShapePoint* points, uint32_t count, uint32_t colour,
                      uint32_t mode);

/// FillPolygon of the three corners (either rule gives the same pixels);
/// the plain fill needs no memory from the heap.
void FillTriangle(Device& device, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                  int32_t y3, uint32_t colour, uint32_t mode);

/// Fills the circle of `radius` pixels around (cx, cy): the pixels with
/// dx^2 + dy^2 <= radius^2 + radius, 2 * radius + 1 across.  Radius 0 is the
/// one pixel; a negative radius or one above `kMaxShapeRadius` draws nothing.
/// `kShapeSmooth` in `mode` antialiases the rim (coverage of the disc of
/// radius + 1/2).
void FillCircle(Device& device, int32_t cx, int32_t cy, int32_t radius, uint32_t colour,
                uint32_t mode);

/// The border of FillCircle's pixels; the radius rules are FillCircle's.
void DrawCircle(Device& device, int32_t cx, int32_t cy, int32_t radius, uint32_t colour,
                uint32_t mode);

/// Fills the axis-aligned ellipse with half-axes rx and ry around (cx, cy):
/// the pixels with (dx / (rx + 1/2))^2 + (dy / (ry + 1/2))^2 < 1.  Zero radii
/// give one pixel, a row or a column; a negative radius or one above
/// `kMaxShapeRadius` draws nothing.  `kShapeSmooth` antialiases the rim.
void FillEllipse(Device& device, int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint32_t colour,
                 uint32_t mode);

/// The border of FillEllipse's pixels.
void DrawEllipse(Device& device, int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint32_t colour,
                 uint32_t mode);

/// The pixels of FillCircle (cx, cy, radius) inside the sector from
/// `startAngle` to `endAngle` (whole degrees, any values; see the sample
/// rule above).  The pies of one circle that share their angles tile it.
void FillPie(Device& device, int32_t cx, int32_t cy, int32_t radius, int32_t startAngle,
             int32_t endAngle, uint32_t colour, uint32_t mode);

/// The pixels of DrawCircle (cx, cy, radius) inside the same sector.
void DrawArc(Device& device, int32_t cx, int32_t cy, int32_t radius, int32_t startAngle,
             int32_t endAngle, uint32_t colour, uint32_t mode);

/// Fills the 4-connected region of pixels that have the colour of the seed
/// pixel (x, y), within the viewport, with `colour` in `mode` (RasterMode
/// and the device's fill pattern, as FillRect).  Each region pixel is drawn
/// once, whatever the mode leaves in it.  Reads through the device's read
/// window.  Memory: one bit per viewport pixel and a stack of runs that
/// grows in steps, both from the machine's heap and freed before the return.
/// Returns 0 (a seed outside the viewport fills nothing), or
/// `kErrorOutOfMemory` when the heap runs out: then every pixel drawn so
/// far belongs to the region and was drawn whole, as part of a complete
/// run, and the rest of the region is left as it was.
ErrorCode FloodFill(Device& device, int32_t x, int32_t y, uint32_t colour, uint32_t mode);

/// As FloodFill, for the 4-connected region around the seed of pixels whose
/// value is not `border` (a seed on the border colour fills nothing).
ErrorCode FloodFillBorder(Device& device, int32_t x, int32_t y, uint32_t border, uint32_t colour,
                          uint32_t mode);

}  // namespace orbex
