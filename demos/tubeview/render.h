// tubeview's render loop: every frame pixel looks its texel up through the
// two tables, the depth shifted by the moving offset:
//
//     texel row = (depth + offset) mod 256, texel column = angle.
//
// One routine per pixel size (8, 15/16 and 32 bits) in a plain and a
// vector form, in a table bound once through a CpuFeatureListener like the
// library's own routines.  Both forms give the same pixels.
#pragma once

#include <cstdint>

#include "demos/tubeview/tables.h"
#include "device/device.h"
#include "device/image.h"

namespace tubeview {

// One row of the frame: the tables' row, the texture's pixels and line
// length, the frame's row, its width in pixels and the offset's low byte.
struct RenderRow {
    const uint8_t* depth;
    const uint8_t* angle;
    const uint8_t* texture;
    uint32_t texturePitch;
    uint8_t* frame;
    uint32_t count;
    uint8_t offset;
};
using RenderRowRoutine = void (*)(const RenderRow& row);

struct RenderRoutineTable {
    RenderRowRoutine RenderRow8;
    RenderRowRoutine RenderRow16;  // 15 and 16 bits
    RenderRowRoutine RenderRow32;
};
extern RenderRoutineTable RenderRoutines;

// The CpuFeatureListener of the table: the vector forms with the MMX bit.
void BindRenderRoutines(uint32_t features);

void RenderRow8(const RenderRow& row);
void RenderRow16(const RenderRow& row);
void RenderRow32(const RenderRow& row);
void RenderRow8Mmx(const RenderRow& row);
void RenderRow16Mmx(const RenderRow& row);
void RenderRow32Mmx(const RenderRow& row);

// Draws the tunnel into `frame` from `texture` (256 x 256, the frame's
// depth) row by row, each image addressed by its own bytesPerLine.  Frames
// of 24 bits or of another size than the tables, and textures too small or
// of another depth, draw nothing.
void RenderTunnel(const Tables& tables, const orbex::Image& texture, orbex::Image& frame,
                  uint16_t textureOffset);
// Draws the tunnel straight into what `device` draws into where that is one
// linear block: an image device, a linear screen's draw page, the image of
// a screen's copied pages.  False, drawing nothing, for a banked screen and
// wherever RenderTunnel would draw nothing (a device of another size than
// the tables, 24 bits, a texture too small or of another depth).
bool RenderTunnelInto(const Tables& tables, const orbex::Image& texture, orbex::Device& device,
                      uint16_t textureOffset);

inline constexpr uint32_t kTextureSize = 256;

}  // namespace tubeview
