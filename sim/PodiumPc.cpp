#include "sim/PodiumPc.h"

#include <QTcpSocket>
#include <algorithm>

#include "sim/Ports.h"

namespace orvane::sim {

PodiumPc::PodiumPc(const SimOptions& options, EventLog& log, QObject* parent)
    : QObject(parent), options_(options), log_(log), sound_(log) {
    connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
}

PodiumPc::~PodiumPc() = default;

bool PodiumPc::Start(int port, std::string& error) {
    if (!options_.soundWavPath.empty() && !sound_.KeepIn(options_.soundWavPath, error))
        return false;
    return ListenOnLoopback(server_, port, "podium PC", error);
}

void PodiumPc::Stop() {
    server_.close();
    for (const QPointer<PodiumSession>& session : std::vector<QPointer<PodiumSession>>(sessions_))
        if (session)
            session->Close("the classroom stops");
}

void PodiumPc::Accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        const int id = log_.Accepted("podium", socket->peerPort());
        auto* session = new PodiumSession(options_, log_, sound_, socket, id, this);
        sessions_.emplace_back(session);
        session->onFinished = [this, session] {
            sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
        };
    }
}

}  // namespace orvane::sim
