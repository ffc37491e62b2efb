/*
 * Builds the command-link server, keeping the port it was given.
 */
#include "deliveruserdata.h"

DeliverUserData::DeliverUserData(QObject* parent, std::uint16_t port)
    : QObject(parent)
    , m_port(port)
{
}

bool DeliverUserData::start()
{
    return true;
}
