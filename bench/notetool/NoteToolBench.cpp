// The drawing surface's costs at 1920 × 1080: the full repaint (background and every stroke composed
// in memory, what a rebuilt picture costs; the budget is one 60 Hz frame, 16 ms, with 1 000 strokes),
// one live drag segment, and saving a note (JPEG quality 100, 4:4:4).
#include <benchmark/benchmark.h>

#include <QImage>
#include <random>

#include "notetool/NoteSaver.h"
#include "notetool/NoteStyle.h"
#include "notetool/Stroke.h"
#include "protocol/TileJpeg.h"

namespace {

using namespace orvane;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

QImage Board() {
    QImage board(kWidth, kHeight, QImage::Format_RGB32);
    board.fill(Qt::white);
    return board;
}

// Handwriting-like strokes: 30 points each, 4 to 12 pixels apart, every size and colour, one in ten a
// highlighter and one in ten an eraser.
std::vector<CStroke> Strokes(int count) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(40, kWidth - 40), y(40, kHeight - 40), step(-12, 12), kind(0, 9);
    std::vector<CStroke> strokes;
    for (int i = 0; i < count; ++i) {
        CStroke stroke;
        const int k = kind(random);
        stroke.tool = k == 0 ? kToolEraser : kToolPen;
        stroke.sizeType = 1 + i % 4;
        stroke.width = StrokeWidth(stroke.tool, stroke.sizeType);
        stroke.semiTransparent = k == 1 ? 1 : 0;
        stroke.color = kNoteColors[static_cast<size_t>(i % 8)];
        QPoint p(x(random), y(random));
        for (int j = 0; j < 30; ++j) {
            stroke.points.push_back(p);
            p += QPoint(step(random), step(random));
        }
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

void BM_FullRepaint(benchmark::State& state) {
    const QImage board = Board();
    const std::vector<CStroke> strokes = Strokes(static_cast<int>(state.range(0)));
    QImage canvas;
    for (auto _ : state) {
        ComposeNote(canvas, board, strokes);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    state.SetLabel(std::to_string(state.range(0)) + " strokes at 1920x1080");
}
BENCHMARK(BM_FullRepaint)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LiveSegment(benchmark::State& state) {
    QImage canvas = Board();
    int i = 0;
    for (auto _ : state) {
        const int x = 100 + (i++ % 1500);
        benchmark::DoNotOptimize(
            DrawPenSegment(canvas, {x, 500}, {x + 8, 506}, 11, 0x0000E6, state.range(0) != 0));
    }
    state.SetLabel(state.range(0) != 0 ? "highlighter" : "pen");
}
BENCHMARK(BM_LiveSegment)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EncodeNote(benchmark::State& state) {
    QImage canvas;
    ComposeNote(canvas, Board(), Strokes(200));
    TileJpegEncoder encoder(100, 444);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            encoder.Encode(canvas.constBits(), kWidth, static_cast<int>(canvas.bytesPerLine()), kHeight)
                .size());
}
BENCHMARK(BM_EncodeNote)->Unit(benchmark::kMillisecond);

}  // namespace
