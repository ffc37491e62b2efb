#pragma once

// The framework on the fake hooks with real host-file drives: drive C (and,
// when a test asks, drive D) each rooted at a folder below a private device
// root (DevicePaths), so every test works in its own temporary folder.

#include "doreriv/code/device/mdhostfile.h"
#include "doreriv/code/source/mfcfilesys.h"
#include "doreriv/code/source/mfckernel.h"
#include "fake_hooks.h"
#include "platform/device_paths.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class DriveTest : public ::testing::Test {
protected:
    // Drive letters with their folder names below the work folder.
    virtual std::vector<std::pair<char, std::string>> driveFolders() const { return {{'C', "c"}}; }

    void SetUp() override
    {
        kelp::fake::reset();
        std::string work = zav::platform::DevicePaths::workDir();
        hooks().drives.clear();
        for (const auto& [letter, folder] : driveFolders()) {
            std::string dir = work + "/" + folder + "/";
            makeHostDirs(dir);
            folders.push_back(dir);
            MD_DRIVE_DEVICE* dev = mdHostFile_create(static_cast<int32_t>(devices.size()), nullptr);
            devices.push_back(dev);
            hooks().drives.push_back({letter, widen(dir), dev});
        }
        mfcKernel_init();
        hooks().logLines.clear();
    }

    void TearDown() override
    {
        mfcKernel_term();
        for (MD_DRIVE_DEVICE* dev : devices)
            mdHostFile_destroy(dev);
    }

    kelp::fake::Hooks& hooks() { return kelp::fake::hooks(); }
    std::string lastLog() { return hooks().logLines.empty() ? std::string() : hooks().logLines.back(); }

    static std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }
    static std::string narrow(const MD_WCHAR* s)
    {
        std::string out;
        for (; s && *s; ++s)
            out += static_cast<char>(*s);
        return out;
    }

    static void makeHostDirs(const std::string& dir)
    {
        for (size_t at = 1; at != std::string::npos; at = dir.find('/', at + 1))
            ::mkdir(dir.substr(0, at).c_str(), 0777);
        ::mkdir(dir.c_str(), 0777);
    }

    // Host path of a path on drive index (relative to the drive's folder).
    std::string host(const std::string& relative, size_t drive = 0) const { return folders[drive] + relative; }
    void writeHost(const std::string& relative, const std::string& content, size_t drive = 0) const
    {
        std::ofstream(host(relative, drive), std::ios::binary) << content;
    }
    std::string readHost(const std::string& relative, size_t drive = 0) const
    {
        std::ifstream in(host(relative, drive), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool existsHost(const std::string& relative, size_t drive = 0) const
    {
        struct stat st {};
        return ::lstat(host(relative, drive).c_str(), &st) == 0;
    }

    zav::test::ScopedDeviceRoot root;
    std::vector<std::string> folders;
    std::vector<MD_DRIVE_DEVICE*> devices;
};
