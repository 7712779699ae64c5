// One pad's connection to the simulated podium PC's teacher program: the greeting (version,
// acceptance and password request in the scenario's order), the password answer, keep-alives,
// the switches, the monitors and the desktop status, and what the teacher program does on its own
// (an end message, a close). Everything else is handed to the connection's parts, each behind its
// own seam:
//   - the picture: sim/PictureStream sends frames of a sim/PodiumDesktop (today sim/TestDesktops);
//   - input receipt: sim/InputReceipt puts the pad's input on that desktop;
//   - screen up: sim/ScreenUpReceiver rebuilds the pad's screen;
//   - sound up: the podium PC's sim/SoundReceiver, shared by every connection.
// Only the greeting and keep-alives are answered before the pad is let in (accepted, and the right
// password when one is set); other requests are logged and ignored until then.
//
// Thread: the classroom's main thread. Everything the pad sends is untrusted. The session deletes
// itself (later) when its connection closes, after calling `onFinished`.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sim/EventLog.h"
#include "sim/InputReceipt.h"
#include "sim/MonitorLayout.h"
#include "sim/PacketLink.h"
#include "sim/PictureStream.h"
#include "sim/ScreenUpReceiver.h"
#include "sim/SimOptions.h"
#include "sim/SoundReceiver.h"
#include "sim/TestDesktops.h"

class QTcpSocket;

namespace orvane::sim {

class PodiumSession : public QObject {
  public:
    // Takes `socket` (connection number `id`) and greets the pad at once.
    PodiumSession(const SimOptions& options, EventLog& log, SoundReceiver& sound, QTcpSocket* socket, int id,
                  QObject* parent);
    ~PodiumSession() override;

    std::function<void()> onFinished;

    // The classroom stops: the screen-up picture is saved and the connection closed.
    void Close(const std::string& reason);

  private:
    bool AnswersSwitches() const;
    void Event(const std::string& text);
    void Send(std::u16string_view text) { link_->SendText(text); }
    bool LetIn() const { return passwordOk_ && accepted_; }

    void Greet();
    void Accept();
    void AskPassword();
    void EndOnOwnAccord();
    void OnPacket(const CPacket& packet);
    void OnText(std::u16string_view tag, std::u16string_view args);
    void OnPasswordAnswer(std::u16string_view args);
    void SendMonitors();
    void SendStatus(bool tileSize = true);
    void StartRemoteControl();
    void OnPadScreen(std::u16string_view args);
    void OnSelectMonitor(std::u16string_view args);
    void OnSwitch(std::u16string_view args, bool& state, std::u16string_view answerTag);
    void Finish();

    const SimOptions& options_;
    EventLog& log_;
    SoundReceiver& sound_;
    PacketLink* link_ = nullptr;  // child of this object
    MonitorLayout layout_;
    std::unique_ptr<TestDesktops> desktop_;
    std::unique_ptr<PictureStream> picture_;
    std::unique_ptr<InputReceipt> input_;
    std::unique_ptr<ScreenUpReceiver> screenUp_;
    QTimer endTimer_;
    bool accepted_ = false;
    bool passwordOk_ = false;
    bool touch_ = false;
    bool broadcast_ = false;
};

}  // namespace orvane::sim
