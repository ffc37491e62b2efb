#pragma once

// A copy that shares no data with the original, for another thread; taken
// under the lock that guards the original. QMap and QList share their data
// until one copy is written, and the writer decides to write in place from a
// share count it reads without ordering: a shared copy that the other thread
// reads and drops while this one writes would be a data race.
template <typename Container>
Container unsharedCopy(const Container& original)
{
    Container copy(original);
    copy.detach();
    return copy;
}
