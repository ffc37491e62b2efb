/*
 * Opens a pseudo-terminal pair, keeps only its master descriptor and the slave's name, then writes
 * to, hands over or closes that master; -1 means none is held.
 */
#include "support/pseudo_terminal.h"

#include <pty.h>
#include <unistd.h>

namespace zav::test {

PseudoTerminal::PseudoTerminal()
{
    int master = -1, slave = -1;
    char name[128] = {};
    // On failure m_master stays -1 and the slave path empty, which isOpen() reports.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return;
    ::close(slave);  // the code under test opens the port itself
    m_master = master;
    m_slavePath = name;
}

PseudoTerminal::~PseudoTerminal()
{
    closeMaster();
}

bool PseudoTerminal::write(const std::string& text) const
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(m_master, text.data() + done, text.size() - done);
        // A write of zero bytes counts as failure, or the loop could spin forever.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

int PseudoTerminal::release()
{
    const int master = m_master;
    // Cleared so that the destructor leaves the handed-over descriptor open.
    m_master = -1;
    return master;
}

void PseudoTerminal::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

}  // namespace zav::test
