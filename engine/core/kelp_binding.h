#pragma once

// Binds the engine command queue and the policy analysis to kelplib. A
// program that links kelplib (with $<LINK_GROUP:RESCAN,zav_engine,kelplib>)
// calls engine_useKelplib() once before engine_start(); the engine library
// itself does not depend on the framework, so its tests run without it.

#include "doreriv/code/device/mddbfile.h"
#include "doreriv/code/device/mdhostfile.h"
#include "doreriv/code/device/mpsys.h"
#include "doreriv/code/source/mfcapplication.h"
#include "doreriv/code/source/mfcevent.h"
#include "doreriv/code/source/mfckernel.h"
#include "doreriv/code/source/mfctimer.h"
#include "engine/analysis/policy_analysis.h"
#include "engine/core/file_ports.h"
#include "engine/core/kelp_task.h"

inline void engine_useKelplib()
{
    EngineFramework framework;
    framework.kernelInit = mfcKernel_init;
    framework.kernelBoot = mfcKernel_boot;
    framework.kernelTerm = mfcKernel_term;
    framework.idleTick = mfcTimer_idleTick;
    framework.eventDispatch = mfcEvent_dispatch;
    framework.eventPost = mfcEvent_post;
    framework.appCreate = mfcApp_create;
    framework.appTerminate = mfcApp_terminate;
    framework.appGetProcess = mfcApp_getProcess;
    engine_setFramework(framework);
    enginePolicy_setTimeZoneWriter(mpSys_setTimeZone);
    mpFile_setHostDriveDevice(mdHostFile_create, mdHostFile_destroy);
    mpFile_setDbDevice(mdDbDiFile_get());
}
