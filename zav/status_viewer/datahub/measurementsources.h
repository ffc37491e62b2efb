#pragma once

#include <functional>

// What feeds the measurement rows of the charts, and whether it delivers
// now. A row shows a value only while its source delivers it: the CCP/XCP
// application's rows while that application acquires, the OBD-II rows
// while the OBD-II application runs and is Operating (its ECU answers), an
// extension module's rows while the module holds a slot of the status
// block. A source that stops delivering (the user's Stop on the status
// page, the application's own error state, a module gone) takes its rows'
// values with it: they show none, their minimum and maximum stay, and their
// traces break until the source delivers again and new values come. A
// value that arrives for a row of a source that does not deliver is not
// taken. An empty question counts as delivering.
struct MeasurementSources {
    std::function<bool()> ccpDelivers;
    std::function<bool()> j1979Delivers;
    std::function<bool(int module)> moduleAttached;
};

// The applications' rule, from their run flag and state (EN_APP_STATE): the
// CCP/XCP application delivers while it runs and acquires, the OBD-II
// application while it runs and is Operating.
bool ccpApplicationDelivers(int running, int state);
bool j1979ApplicationDelivers(int running, int state);

// The sources as the status block tells them (ZAVController), read at each
// question: any thread.
MeasurementSources statusBlockSources();
