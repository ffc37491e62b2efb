#pragma once

#include <QtGlobal>

// The ECU reprogramming manager. This build holds only what the
// synchronisation client needs of it: the number of the newest package
// stored from each source. The manager itself (starting downloads with
// SyncProtocol::sendRequest(ECU_REPROGRAM_REQ), taking ecuReprogDownFinished,
// noEcuReprogData and recvError, closing the connection when its page's
// download timer runs out) comes with the reprogramming page.
class EcuReprogramManager {
public:
    // Package sources: folders below <app>/reprogram/.
    enum Source { kSourceServer = 0, kSourceSd = 1, kSourcePc = 2 };

    // The largest numeric sub-folder name below <app>/reprogram/<source>/
    // ("server", "sd", "pc") that fits the signed 16-bit id; -1 when there
    // is none.
    static qint16 getLastFileId(int sourceIndex);
};
