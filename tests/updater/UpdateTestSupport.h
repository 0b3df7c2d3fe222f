#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "TestHttpServer.h"
#include "UpdatePrompts.h"
#include "WebDownload.h"

namespace testenv {

// Downloads while it lives go straight to the tests' own server, never
// through a proxy; the limits are put back afterwards. Its limits are as far
// away as the server's kNeverMs, so that no download ends by a limit merely
// because the machine is busy: a test of a limit sets that one limit short.
class ScopedTestDownloads {
public:
    ScopedTestDownloads()
    {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            env_.Unset(name);
        DownloadLimitsT patient;
        patient.connectTimeoutMs = kNeverMs;
        patient.totalTimeoutMs = kNeverMs;
        patient.stallSeconds = kNeverMs / 1000;
        patient.checkTimeoutMs = kNeverMs;
        SetDownloadLimits(patient);
    }
    ~ScopedTestDownloads() { SetDownloadLimits(saved_); }
    ScopedTestDownloads(const ScopedTestDownloads&) = delete;
    ScopedTestDownloads& operator=(const ScopedTestDownloads&) = delete;

private:
    ScopedEnv env_;
    const DownloadLimitsT saved_ = DownloadLimits();
};

// A test that downloads from its own HTTP server, with no proxy in the way.
class NetworkTest : public ::testing::Test {
protected:
    ScopedEnv env;
    TestHttpServer server;
    ScopedTestDownloads downloads;

    // What the downloads left in the cache folder.
    static std::vector<std::string> CacheFiles()
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(DownloadCacheFolder(), ec))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

// What the update check showed, in order.
struct ShownWindow {
    std::string kind;  // "information", "warning" or "whatsnew"
    std::string caption;
    std::string text;
    WhatsNewTextsT whatsNew;
};

// Update prompts that record every window and block on none.
class RecordingUpdatePrompts : public UpdatePromptsT {
public:
    std::vector<ShownWindow> shown;
    int transfers = 0;

    void ShowInformation(const std::string& caption, const std::string& text) override
    {
        shown.push_back({"information", caption, text, {}});
    }
    void ShowWarning(const std::string& caption, const std::string& text) override
    {
        shown.push_back({"warning", caption, text, {}});
    }
    void ShowWhatsNew(const WhatsNewTextsT& texts) override
    {
        shown.push_back({"whatsnew", texts.WhatsNewTitle, texts.WhatsNewMessage, texts});
    }
    bool RunTransfer(TransferControlT& control, const std::function<void()>& work) override
    {
        ++transfers;
        return UpdatePromptsT::RunTransfer(control, work);
    }
};

}  // namespace testenv
