#pragma once
// A temporary application folder for one test: a fresh directory that the System stand-in reports
// as the executable's folder, with a fixed executable name, an optional documents folder and an
// optional fixed clock. Installed on construction, removed (files included) on destruction.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/System.h"

namespace testsupport {

class TempAppFolder : public platform::SystemServices {
public:
    explicit TempAppFolder(std::string executableName = "lumora");
    ~TempAppFolder() override;
    TempAppFolder(const TempAppFolder&) = delete;
    TempAppFolder& operator=(const TempAppFolder&) = delete;

    const std::filesystem::path& Path() const { return root_; }
    std::string PathText() const { return root_.string(); }
    // Writes a file in the folder (creating sub-folders) and returns its path.
    std::filesystem::path WriteFile(const std::string& relative, const std::string& bytes) const;
    std::string ReadFile(const std::string& relative) const;

    // Doubles for the services tests need to pin down.
    std::optional<std::string> documents;      // DocumentsFolder(); nullopt gives ""
    std::optional<platform::DateTime> clock;   // LocalTime() and SystemTime() when set
    std::optional<std::string> computerName;
    std::optional<bool> admin;

    std::string ApplicationFolder() override;
    std::string ExecutableName() override;
    std::string ModuleFileName() override;
    std::string DocumentsFolder() override;
    platform::DateTime LocalTime() override;
    platform::DateTime SystemTime() override;
    std::string ComputerName() override;
    bool IsUserAnAdmin() override;

private:
    std::filesystem::path root_;
    std::string exe_;
    platform::SystemServices* previous_ = nullptr;
};

}  // namespace testsupport
