/*
 * Keeps one shared mask-filling function, which InstallMaskFill replaces atomically and FillMask
 * calls on the caller's thread.
 */
#include "geometry/MaskFill.h"

#include <atomic>

#include "base/Result.h"

namespace OrvalisCore {

namespace {

std::atomic<MaskFill> gMaskFill{nullptr};

}  // namespace

void InstallMaskFill(MaskFill fill) { gMaskFill.store(fill, std::memory_order_release); }

void FillMask(const std::shared_ptr<CEngine>& engine, const MPath& path, uint8_t* pixels, int32_t width,
              int32_t height) {
    // Loaded once, so the null check and the call use the same function even if another thread
    // installs a new one.
    const MaskFill fill = gMaskFill.load(std::memory_order_acquire);
    if (!fill) throw Result(ErrorCode::Unimplemented);
    fill(engine, path, pixels, width, height);
}

}  // namespace OrvalisCore
