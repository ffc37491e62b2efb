#pragma once

#include <string>

namespace zav::test {

// A pseudo-terminal that stands in for a serial device (a GPS receiver, the
// LTE modem): the test talks through the master side, the code under test
// opens the slave side by its path itself. The slave is not held open here,
// so closing the master makes the port vanish for whoever has it open.
class PseudoTerminal {
public:
    PseudoTerminal();  // see isOpen()
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool isOpen() const { return m_master >= 0; }
    int master() const { return m_master; }
    // "/dev/pts/N": the path the code under test opens.
    const std::string& slavePath() const { return m_slavePath; }

    // Writes all of text to the master side; false on a short write.
    bool write(const std::string& text) const;
    // Hands the master descriptor over to the caller (it closes it).
    int release();
    // Closes the master side: the device goes away.
    void closeMaster();

private:
    int m_master = -1;
    std::string m_slavePath;
};

}  // namespace zav::test
