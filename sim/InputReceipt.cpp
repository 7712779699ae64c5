#include "sim/InputReceipt.h"

#include "util/Decimal.h"
#include "util/Text.h"

namespace orvane::sim {

void InputReceipt::Desktop(const std::string& what, int monitor, const JsonObject& fields,
                           const std::string& console) {
    log_.Write(JsonObject()
                   .Str("event", "desktop")
                   .Str("peer", "podium")
                   .Int("conn", connection_)
                   .Str("what", what)
                   .Int("monitor", monitor)
                   .Raw("change", fields.Text()));
    log_.Console(
        "podium #" + std::to_string(connection_) + " desktop " + std::to_string(monitor) + ": " + console,
        what == "pointer");
}

void InputReceipt::OnMouse(const std::vector<MouseEventRecord>& records, bool reacts) {
    const long long received = ReceiptMicros();
    for (const MouseEventRecord& r : records) {
        int lx = 0, ly = 0;
        const int monitor = layout_.Locate(r.x, r.y, lx, ly);
        JsonObject record = JsonObject().Str("event", "mouse").Str("peer", "podium").Int("conn", connection_);
        const std::string fields = MouseRecordFields(r).Text();
        record.Raw("record", fields).Int("monitor", monitor).Int("received_us", received);
        if (monitor > 0)
            record.Int("local_x", lx).Int("local_y", ly);
        log_.Write(record);
        if (!reacts)
            continue;
        if (r.message == kWmMouseWheel) {
            const int target = monitor > 0 ? monitor : layout_.selected();
            DesktopScreen& d = desktop_.Screen(layout_.GeometryOf(target));
            d.Scroll(r.wheelDelta);
            Desktop("scroll", target, JsonObject().Int("delta", r.wheelDelta).Int("offset", d.scrollOffset()),
                    "list scrolled to " + std::to_string(d.scrollOffset()));
            continue;
        }
        if (monitor == 0)
            continue;
        DesktopScreen& d = desktop_.Screen(layout_.GeometryOf(monitor));
        switch (r.message) {
            case kWmMouseMove:
                d.MovePointer(lx, ly);
                break;
            case kWmLButtonDown:
            case kWmLButtonDblClk:
            case kWmLButtonUp:
            case kWmRButtonDown: {
                const auto mark = r.message == kWmLButtonUp     ? DesktopScreen::Mark::kLeftUp
                                  : r.message == kWmRButtonDown ? DesktopScreen::Mark::kRightDown
                                                                : DesktopScreen::Mark::kLeftDown;
                d.AddMark(lx, ly, mark);
                Desktop("click", monitor,
                        JsonObject()
                            .Str("name", MessageName(r.message))
                            .Int("x", lx)
                            .Int("y", ly)
                            .Int("tile", TileAt(d.geometry(), lx, ly)),
                        MessageName(r.message) + " at " + std::to_string(lx) + "," + std::to_string(ly));
                break;
            }
            default:
                break;
        }
    }
}

void InputReceipt::OnKeys(const std::vector<KeyEventRecord>& records, bool reacts) {
    const long long received = ReceiptMicros();
    std::u16string typed;
    for (const KeyEventRecord& r : records) {
        const bool ok =
            (r.message == kWmKeyDown || r.message == kWmKeyUp) && r.virtualKey >= 0 && r.virtualKey < 256;
        JsonObject record = JsonObject().Str("event", "key").Str("peer", "podium").Int("conn", connection_);
        const std::string fields = KeyRecordFields(r).Text();
        log_.Write(record.Raw("record", fields).Bool("ok", ok).Int("received_us", received));
        if (reacts)
            typed += typer_.OnKey(r);
    }
    TypeText(typed);
}

void InputReceipt::TypeText(const std::u16string& typed) {
    if (typed.empty())
        return;
    DesktopScreen& d = desktop_.Screen(layout_.Geometry());
    for (char16_t c : typed)
        d.Type(c);
    Desktop("text", layout_.selected(),
            JsonObject().Str("typed", WideToUtf8String(typed)).Str("text", WideToUtf8String(d.text())),
            "text box \"" + WideToUtf8String(d.text()) + "\"");
}

void InputReceipt::OnCharacter(std::u16string_view args) {
    const std::string text = WideToUtf8String(args);
    const std::optional<std::int64_t> parsed = ParseDecimal(text, 1, 0xFFFF);
    const bool ok = parsed.has_value();
    const long code = parsed.value_or(0);
    JsonObject record = JsonObject()
                            .Str("event", "char")
                            .Str("peer", "podium")
                            .Int("conn", connection_)
                            .Str("got", text)
                            .Bool("ok", ok);
    if (ok) {
        const char16_t c = static_cast<char16_t>(code);
        record.Int("code", code);
        if (c >= 0x20 && (c < 0xD800 || c > 0xDFFF))
            record.Str("char", WideToUtf8String(std::u16string(1, c)));
    }
    log_.Write(record);
    if (ok)
        TypeText(std::u16string(1, static_cast<char16_t>(code)));
}

void InputReceipt::OnInputToggle() {
    const bool korean = !desktop_.koreanInput();
    desktop_.SetKoreanInput(korean);
    log_.Write(JsonObject()
                   .Str("event", "ime-toggle")
                   .Str("peer", "podium")
                   .Int("conn", connection_)
                   .Str("mode", korean ? "korean" : "english"));
    log_.Note("podium", connection_, std::string("input mode ") + (korean ? "Korean" : "English"));
}

}  // namespace orvane::sim
