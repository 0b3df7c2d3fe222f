#pragma once

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace testenv {

// Sets or unsets environment variables for one test and puts the previous
// values back afterwards, so tests of one program never see each other's.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        tzset();
    }

    void Set(const std::string& name, const std::string& value)
    {
        Save(name);
        setenv(name.c_str(), value.c_str(), 1);
        tzset();
    }
    void Unset(const std::string& name)
    {
        Save(name);
        unsetenv(name.c_str());
        tzset();
    }

private:
    void Save(const std::string& name)
    {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Switches the C library to a locale whose decimal separator is a comma, for
// the lifetime of the object; Active() is false when the machine has none.
class CommaLocale {
public:
    CommaLocale()
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        saved_ = old ? old : "C";
        if (TrySystemLocales())
            return;
#ifdef TARNWICK_TEST_LOCPATH
        // The build makes a private German locale when the system has none.
        setenv("LOCPATH", TARNWICK_TEST_LOCPATH, 1);
        usedLocPath_ = true;
        if (TrySystemLocales())
            return;
        unsetenv("LOCPATH");
        usedLocPath_ = false;
#endif
        std::setlocale(LC_ALL, saved_.c_str());
    }
    ~CommaLocale()
    {
        if (usedLocPath_)
            unsetenv("LOCPATH");
        std::setlocale(LC_ALL, saved_.c_str());
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool Active() const { return active_; }

private:
    bool TrySystemLocales()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name)) {
                const std::lconv* conv = std::localeconv();
                if (conv && conv->decimal_point && std::string(conv->decimal_point) == ",") {
                    active_ = true;
                    return true;
                }
            }
        }
        return false;
    }

    std::string saved_;
    bool active_ = false;
    bool usedLocPath_ = false;
};

// Runs a test with a different working folder and goes back afterwards.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::string& folder)
    {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer))
            saved_ = buffer;
        ok_ = chdir(folder.c_str()) == 0;
    }
    ~ScopedWorkingFolder()
    {
        if (!saved_.empty()) {
            const int rc = chdir(saved_.c_str());
            (void)rc;
        }
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

}  // namespace testenv
