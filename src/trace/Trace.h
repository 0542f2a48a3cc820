#pragma once
// Module Trace: the optional XML trace file. WriteTrace never fails and never raises.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ErrorValue.h"
#include "platform/Profile.h"
#include "platform/System.h"

namespace Trace {

void WriteTrace(std::int32_t level, std::string_view source, std::string_view text) noexcept;
bool IsTraceEnabled(std::int32_t level) noexcept;

// The error that was being handled when the last WriteTrace call of this thread began.
std::int32_t TraceLastErrNumber() noexcept;
std::string TraceLastErrSource();
std::string TraceLastErrDescription();

// For a program that ends at once while another thread may still be tracing: waits until no item
// is being written, and drops every later one, so that the file is left complete.
void StopTracing() noexcept;

bool InitTrace(std::int32_t level, const std::string& folder, const std::string& fileName,
               std::int16_t copies);
// Why tracing switched on by the settings got no file, for a program that can say so (empty when
// it got one, or was not switched on): there is no trace to say it in.
std::string TraceStartProblem();
// The program's settings file: the executable's name with ".inix", in the application folder.
std::string SettingsPath();
// The settings file, read once for every key a caller takes from it.
platform::ProfileFile OpenSettings();
std::string ReadTraceSetting(const platform::ProfileFile& settings, const std::string& key,
                             const std::string& defaultValue);
// Traces at level 1 why a settings or key file that is there was not read (a folder, a device, a
// FIFO, one too large); nothing for a file that was read or is simply missing.
void TraceUnreadFile(std::string_view source, const platform::ProfileFile& file);
std::string DefaultLogFolder();
void RotateTraceFiles(const std::string& path);
bool WriteTraceHeader();
std::string BuildTraceHeader();
std::string TraceFooter();

// Module state, read-only for callers.
std::int32_t TraceLevel() noexcept;
std::int16_t TraceCopies() noexcept;
std::string TraceFileName();
platform::DateTime TraceStartTime();
std::int16_t TraceHeaderLength() noexcept;

// Settings numbers: the number the text begins with, as Val reads it (platform/Conversions.h),
// rounded half to the even neighbour and clamped to the range of the type.
std::int32_t SettingAsInt32(std::string_view text);
std::int16_t SettingAsInt16(std::string_view text);

// Tests only: back to the process-start state (tracing off, nothing saved).
void ResetForTests();

}  // namespace Trace
