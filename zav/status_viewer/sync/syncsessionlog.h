#pragma once

#include <QString>

// What the sync client logs of one session, a connection to the collection
// server from its connect to its close. The server decides how many frames a
// session has and how they are cut (a list sent in 1-byte chunks, packages
// without end), so the lines a session writes are bounded whatever it sends:
//   - the frames' own lines (each request and reply by name, a reply still
//     partial): the first kFrameLines of a session;
//   - the lines of what became of a reply that the server can repeat within
//     a session (a package whose check fails or that is refused, a package's
//     archive removed once unpacked): the first kEventLines of a session;
//   - when the session ends, one line that says what happened: its requests,
//     replies, bytes and reads, how it ended, and how many lines were left
//     out.
// Lines written once per session or per request (connected, failed, a list
// saved) are written as they come.
//
// GUI thread only, like the client.
class SyncSessionLog {
public:
    static constexpr int kFrameLines = 8;
    static constexpr int kEventLines = 8;

    // A new session: every count starts at zero.
    void begin();
    bool active() const { return m_active; }

    // A frame's line, made by makeLine and written while the session's
    // frame lines last; past them it is only counted, and not made (a server
    // that cuts its replies into bytes asks for one at every read).
    template <typename MakeLine>
    void frame(MakeLine&& makeLine)
    {
        if (take(&m_frameLines, kFrameLines))
            print(makeLine());
    }
    // A reply's outcome that may repeat, written while the event lines last.
    void event(const QString& line);

    void requestSent(int bytes);
    void bytesRead(int bytes);
    void replyHandled() { ++m_replies; }

    // Writes the session's closing line (how: why it ended); nothing when no
    // session is open.
    void end(const QString& how);
    // The closing line as end() writes it.
    QString summary(const QString& how) const;

    quint64 linesLeftOut() const { return m_linesLeftOut; }

    // A hex dump of a frame sent, written only with the logging category
    // zav.sync.dump on (QT_LOGGING_RULES="zav.sync.dump.debug=true").
    static void dump(const void* data, int size);

private:
    // Counts a line against its budget: true when it is to be written.
    bool take(int* used, int budget);
    static void print(const QString& line);

    bool m_active = false;
    int m_frameLines = 0;
    int m_eventLines = 0;
    quint64 m_linesLeftOut = 0;
    quint64 m_requests = 0;
    quint64 m_requestBytes = 0;
    quint64 m_replies = 0;
    quint64 m_bytesRead = 0;
    quint64 m_reads = 0;
};
