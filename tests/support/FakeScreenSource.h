// A screen source for tests, with fault switches: a plain picture the test paints, an open that
// answers at once or when the test says, and switches that make the next captures fail for a while
// (temporary), fail for good (permanent, with a reason) or change the picture's size. The switches
// may be thrown from the test thread while a capture thread uses the source.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ScreenSource.h"

namespace orvane::testing_support {

class FakeScreenSource : public ScreenSource {
  public:
    // `openResult` empty: the open waits for CompleteOpen().
    FakeScreenSource(int width, int height,
                     std::optional<ScreenSourceStatus> openResult = ScreenSourceStatus{},
                     bool oneMonitor = true)
        : openResult_(std::move(openResult)), oneMonitor_(oneMonitor) {
        Resize(width, height);
    }

    void Open(OpenDone done) override {
        done_ = std::move(done);
        if (openResult_)
            CompleteOpen(*openResult_);
    }
    // The owner's thread: the open answers now.
    void CompleteOpen(const ScreenSourceStatus& status) {
        if (!status.ok())
            Fail(status.failure);
        OpenDone done = std::move(done_);
        done_ = nullptr;
        if (done)
            done(status);
    }

    // ---- fault switches (any thread) ----
    void FailTemporarily(int captures) {
        std::lock_guard lock(mutex_);
        temporary_ = captures;
    }
    void Fail(ScreenSourceFailure failure) {
        std::lock_guard lock(mutex_);
        failure_ = {failure, "fake"};
        changed_ = true;
        wake_.notify_all();
    }
    void Resize(int width, int height) {
        std::lock_guard lock(mutex_);
        width_ = width;
        height_ = height;
        pixels_.assign(static_cast<std::size_t>(width) * height * 4, 0x40);
        changed_ = true;
        wake_.notify_all();
    }
    // Paints a rectangle (BGRA bytes) and reports it drawn.
    void Fill(int x, int y, int w, int h, std::uint32_t bgra) {
        std::lock_guard lock(mutex_);
        for (int row = y; row < y + h && row < height_; ++row)
            for (int col = x; col < x + w && col < width_; ++col)
                std::memcpy(&pixels_[(static_cast<std::size_t>(row) * width_ + col) * 4], &bgra, 4);
        changed_ = true;
        wake_.notify_all();
    }
    long captures() const {
        std::lock_guard lock(mutex_);
        return captures_;
    }

    // ---- ScreenSource ----
    int Width() const override {
        std::lock_guard lock(mutex_);
        return shownWidth_ ? shownWidth_ : width_;
    }
    int Height() const override {
        std::lock_guard lock(mutex_);
        return shownHeight_ ? shownHeight_ : height_;
    }
    bool OneMonitor() const override { return oneMonitor_; }
    ScreenSourceStatus Failure() const override {
        std::lock_guard lock(mutex_);
        return failure_;
    }
    Result Capture(CapturedScreen& screen) override {
        std::lock_guard lock(mutex_);
        ++captures_;
        if (!failure_.ok())
            return Result::kPermanent;
        if (temporary_ > 0) {
            --temporary_;
            return Result::kTemporary;
        }
        changed_ = false;
        front_ = pixels_;
        shownWidth_ = width_;
        shownHeight_ = height_;
        screen = {front_.data(), width_, height_, width_ * 4, nullptr};
        return Result::kOk;
    }
    Change WaitForChange(int timeoutMs) override {
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                       [&] { return changed_ || temporary_ > 0; });
        return changed_ || temporary_ > 0 || !failure_.ok() ? Change::kChanged : Change::kUnchanged;
    }

  private:
    std::optional<ScreenSourceStatus> openResult_;
    bool oneMonitor_;
    OpenDone done_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    ScreenSourceStatus failure_;
    int temporary_ = 0;
    int width_ = 0, height_ = 0;
    int shownWidth_ = 0, shownHeight_ = 0;
    bool changed_ = true;
    long captures_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::vector<std::uint8_t> front_;
};

}  // namespace orvane::testing_support
