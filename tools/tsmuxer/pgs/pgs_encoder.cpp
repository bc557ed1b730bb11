/*
 * Turns cues into a stream of display sets, one per call of next(). The constructor moves cue
 * times onto video frames and gathers them as sorted change points. next() walks these, drawing
 * and quantizing the active cues at a point, then builds a showing or clearing set. show() and
 * clear() share the last presentation time, the window on screen and the composition number, so
 * they must run in presentation order.
 */
#include "pgs_encoder.h"

#include <algorithm>

namespace tsmuxer {

namespace {

// Objects of fewer than 8 pixels a side are not allowed; grow small pictures with transparent
// pixels, keeping them inside the frame.
RgbaBitmap PadToMinimum(RgbaBitmap bitmap, int videoWidth, int videoHeight) {
    constexpr int kMinSide = 8;
    if (bitmap.width >= kMinSide && bitmap.height >= kMinSide) {
        return bitmap;
    }
    RgbaBitmap padded;
    padded.width = std::max(bitmap.width, kMinSide);
    padded.height = std::max(bitmap.height, kMinSide);
    // The frame must be at least as large as the padded picture for this range to be valid. A
    // picture 3 wide at x 1917 of a 1920 frame becomes 8 wide at x 1912, its pixels starting at
    // column 5.
    padded.x = std::clamp(bitmap.x, 0, videoWidth - padded.width);
    padded.y = std::clamp(bitmap.y, 0, videoHeight - padded.height);
    padded.rgba.assign(size_t(padded.width) * size_t(padded.height) * 4, 0);
    for (int y = 0; y < bitmap.height; ++y) {
        const int ty = y + bitmap.y - padded.y;
        const int tx = bitmap.x - padded.x;
        std::copy_n(&bitmap.rgba[size_t(y) * size_t(bitmap.width) * 4], size_t(bitmap.width) * 4,
                    &padded.rgba[(size_t(ty) * size_t(padded.width) + size_t(tx)) * 4]);
    }
    return padded;
}

}  // namespace

PgsEncoder::PgsEncoder(std::vector<SubtitleCue> cues, const TextStyle& style,
                       GlyphFallback fallback)
    : style_(style), renderer_(style, fallback), cues_(std::move(cues)) {
    video_.width = style.videoWidth;
    video_.height = style.videoHeight;
    video_.frameRateCode = PgsFrameRateCode(style.fpsNum, style.fpsDen);
    const int64_t frame = style_.frameDuration();
    for (auto& cue : cues_) {
        cue.start = snap(cue.start);
        // A cue lasts at least one frame, so one whose times snap together still shows.
        cue.end = std::max(snap(cue.end), cue.start + frame);
        points_.push_back(cue.start);
        points_.push_back(cue.end);
    }
    std::sort(points_.begin(), points_.end());
    // Cues that follow without a gap share one point, so the picture changes there without a
    // clearing between.
    points_.erase(std::unique(points_.begin(), points_.end()), points_.end());
}

int64_t PgsEncoder::snap(int64_t time) const {
    // Nearest frame start: frame k begins at k * 90000 * den / num.
    const int64_t num = style_.fpsNum, den = style_.fpsDen;
    // At 24000/1001 fps, time 3000 gives k = 1, and that frame's start of 3753.75 is rounded to
    // 3754.
    const int64_t k = (time * num + 45000 * den) / (90000 * den);
    return (k * 90000 * den + num / 2) / num;
}

int64_t PgsEncoder::snapUp(int64_t time) const {
    const int64_t num = style_.fpsNum, den = style_.fpsDen;
    // Rounds up to a frame start, so the result is not before the given time. At 25 fps 3600 stays
    // and 3601 becomes 7200.
    const int64_t k = (time * num + 90000 * den - 1) / (90000 * den);
    return (k * 90000 * den + num / 2) / num;
}

std::optional<PgsEncoder::Shown> PgsEncoder::pictureAtNextPoint(bool& changed) {
    const int64_t time = points_[index_++];
    std::vector<size_t> active;
    std::vector<const SubtitleCue*> cues;
    for (size_t i = 0; i < cues_.size(); ++i) {
        // The end is exclusive: at a shared point the old cue is out and the new one in.
        if (cues_[i].start <= time && time < cues_[i].end) {
            active.push_back(i);
            cues.push_back(&cues_[i]);
        }
    }
    // Tells the two empty results apart: with changed set the text has gone or draws nothing,
    // without it the screen stays as it is.
    changed = active != lastActive_;
    lastActive_ = std::move(active);
    if (!changed || cues.empty()) {
        return std::nullopt;
    }
    const RgbaBitmap bitmap = renderer_.render(cues);
    if (bitmap.empty()) {
        return std::nullopt;
    }
    const RgbaBitmap object = PadToMinimum(bitmap, video_.width, video_.height);
    Shown shown;
    shown.object = QuantizeBitmap(object, MatrixForHeight(video_.height));
    shown.window = {object.x, object.y, object.width, object.height};
    return shown;
}

DisplaySet PgsEncoder::show(int64_t time, const Shown& shown) {
    // Decoding may not start before the previous set is on screen.
    const int64_t decode = ShowDecodeDuration(video_, shown.window);
    // A set that comes too soon is delayed to the first frame start that leaves room for its
    // decoding.
    const int64_t pts = time - decode < lastPts_ ? snapUp(lastPts_ + decode) : time;
    DisplaySet set = BuildShowSet(video_, compositionNumber_++, pts, shown.window, shown.object);
    lastPts_ = pts;
    window_ = shown.window;
    showing_ = true;
    return set;
}

DisplaySet PgsEncoder::clear(int64_t time) {
    // These throwaway sets only measure the time between decoding and presentation, which does not
    // use up a composition number.
    const int64_t draw =
        BuildClearSet(video_, 0, 0, window_).pts() - BuildClearSet(video_, 0, 0, window_).dts();
    const int64_t pts = time - draw < lastPts_ ? snapUp(lastPts_ + draw) : time;
    DisplaySet set = BuildClearSet(video_, compositionNumber_++, pts, window_);
    lastPts_ = pts;
    showing_ = false;
    return set;
}

bool PgsEncoder::next(DisplaySet& set) {
    // This set was numbered and timed right after the clearing set already returned, so it must go
    // out before anything else is built.
    if (pending_) {
        set = std::move(*pending_);
        pending_.reset();
        return true;
    }
    while (index_ < points_.size()) {
        const int64_t time = points_[index_];
        bool changed = false;
        std::optional<Shown> shown = pictureAtNextPoint(changed);
        if (shown) {
            set = show(time, *shown);
            return true;
        }
        if (!changed || !showing_) {
            continue;
        }
        // The text goes away. When the next text follows so closely that its decoding would
        // start before this clearing shows, it simply replaces the picture instead.
        if (index_ < points_.size()) {
            const int64_t nextTime = points_[index_];
            bool nextChanged = false;
            // Looking ahead draws the next picture and uses up its point, so the result must be
            // shown now or kept in pending_.
            std::optional<Shown> following = pictureAtNextPoint(nextChanged);
            if (following) {
                if (nextTime - ShowDecodeDuration(video_, following->window) <= time) {
                    set = show(nextTime, *following);
                    return true;
                }
                // Cleared first, because show() times its set against the clearing's presentation
                // time and takes the next number.
                set = clear(time);
                pending_ = show(nextTime, *following);
                return true;
            }
            // A changed point without a picture stays consumed, since the clearing below already
            // leaves the screen empty.
            if (!nextChanged) {
                --index_;  // not looked at after all
            }
        }
        set = clear(time);
        return true;
    }
    return false;
}

}  // namespace tsmuxer
