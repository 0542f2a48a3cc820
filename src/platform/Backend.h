#pragma once
// The primitive calls each backend gives the portable parts of the platform, in plain types: the
// system's own on Windows, the stand-ins' on Linux. The rules the program relies on (texts cut at a
// NUL, the empty host name, the test look-up hook, the handlers and records) are kept above them,
// once. Addresses are IPv4 in network order.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::backend {

// ---- Winsock
// The classic reading of a non-empty address text (inet_addr); 0xFFFFFFFF when it is no address.
std::uint32_t ParseAddress(const std::string& text);
// getaddrinfo's textual addresses, each once: 0 or the Winsock error number.
int LookUpTexts(const std::string& host, const std::string& port, int family, bool passive,
                std::vector<std::string>& texts);

// ---- message box: the box shown while the application has installed no window of its own
std::int32_t ShowMessageBox(const std::string& text, const std::string& caption, std::int32_t type);

// ---- visual styles
// -1: the entry point is missing; otherwise the answer (0 or 1).
int IsOSNamed(std::uint32_t dwOS);
int IsOSOrdinal(std::uint32_t dwOS);
std::string SystemFolder();
// A context from a module's manifest resource; -1 when none can be made. systemFolder: the folder
// the service in force answers for the system's modules (the stand-ins keep their shell module
// there; the system knows its own).
std::intptr_t CreateContext(std::uint32_t flags, const std::string& source, std::int32_t resource,
                            const std::string& systemFolder);
bool ActivateContext(std::intptr_t handle);
bool InitCommonControls(std::uint32_t size, std::uint32_t classes);
// Back to the process-start state where the backend keeps contexts of its own.
void ForgetContexts();

}  // namespace platform::backend
