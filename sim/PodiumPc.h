// The podium PC's teacher program: listens on loopback and gives every pad that connects (directly,
// or the relay server on its behalf) its own sim/PodiumSession. Sound up from every connection goes
// to one sim/SoundReceiver, so --sound-wav holds the blocks in arrival order.
//
// Thread: the classroom's main thread.
#pragma once

#include <QPointer>
#include <QTcpServer>
#include <string>
#include <vector>

#include "sim/EventLog.h"
#include "sim/PodiumSession.h"
#include "sim/SimOptions.h"
#include "sim/SoundReceiver.h"

namespace orvane::sim {

class PodiumPc : public QObject {
  public:
    PodiumPc(const SimOptions& options, EventLog& log, QObject* parent = nullptr);
    ~PodiumPc() override;
    bool Start(int port, std::string& error);
    void Stop();
    int port() const { return server_.serverPort(); }

  private:
    void Accept();

    const SimOptions& options_;
    EventLog& log_;
    QTcpServer server_;
    SoundReceiver sound_;
    std::vector<QPointer<PodiumSession>> sessions_;  // children of this object, until they finish
};

}  // namespace orvane::sim
