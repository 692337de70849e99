/*
 * Collects the error reports that callers raise through HRerr and RCfatalerr in one process-wide
 * list, and hands them back through PellowReportCount, PellowGetReport and PellowClearReports. All
 * of these share one lock. AttachLocaleResDLL counts each call. It can be told through
 * PellowFailNextAttaches to fail a given number of times; otherwise it loads the named DLL from
 * the folder of the given module. JCoCreateInstance passes its call on to CoCreateInstance.
 */
#include "host/pellow/pellow.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Reports may come from any thread of the host.
struct ReportLog {
  CRITICAL_SECTION lock;
  std::vector<PellowReport> reports;
  // The lock is set up with the log, so it exists before any report can reach it.
  ReportLog() { InitializeCriticalSection(&lock); }
  ~ReportLog() { DeleteCriticalSection(&lock); }
};

// A function-local static is built on first use, so a report raised before any other code has run
// still finds a ready log.
ReportLog& Log() {
  static ReportLog log;
  return log;
}

void Record(BOOL fatal, HRESULT hr, DWORD flags, const CLSID* clsid, const char* source, int line) {
  PellowReport r{};
  r.fatal = fatal;
  r.hr = hr;
  r.flags = flags;
  if (clsid) r.clsid = *clsid;
  if (source) {
    // Because r starts zeroed and at most size-1 bytes are copied, the last byte stays zero and
    // the text is always terminated; longer sources are cut short.
    std::strncpy(r.source, source, sizeof r.source - 1);
  }
  r.line = line;
  ReportLog& log = Log();
  // A host reporting with its memory used up drops the report; nothing may throw back into C callers.
  EnterCriticalSection(&log.lock);
  try {
    log.reports.push_back(r);
  } catch (const std::bad_alloc&) {
  }
  LeaveCriticalSection(&log.lock);
}

volatile LONG g_attachCount = 0;
// The number of upcoming AttachLocaleResDLL calls that are to answer null; PellowFailNextAttaches
// sets it.
volatile LONG g_attachesToFail = 0;

}  // namespace

extern "C" {

HRESULT HRerr(HRESULT hr, DWORD flags, const char* source, int line) {
  Record(FALSE, hr, flags, nullptr, source, line);
  return hr;
}

int RCfatalerr(REFCLSID clsid, DWORD flags, HRESULT hr, const char* source, int line) {
  Record(TRUE, hr, flags, &clsid, source, line);
  return 0;
}

HMODULE AttachLocaleResDLL(HMODULE module, const char* name, DWORD, DWORD, DWORD) {
  InterlockedIncrement(&g_attachCount);
  // Takes one from a positive count only, so that concurrent callers fail exactly as many times as asked.
  for (LONG left = g_attachesToFail; left > 0; left = g_attachesToFail) {
    if (InterlockedCompareExchange(&g_attachesToFail, left - 1, left) == left) return nullptr;
  }
  if (!name) return nullptr;
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
  // When the path does not fit, GetModuleFileNameA fills the whole buffer, so n equal to MAX_PATH
  // means a cut path and is refused.
  if (n == 0 || n >= MAX_PATH) return nullptr;
  std::string full(path, n);
  std::string::size_type slash = full.find_last_of("\\/");
  // Keeps the folder with its trailing separator; for example "C:\app\host.dll" with name
  // "res.dll" gives "C:\app\res.dll". A path with no separator leaves the name alone.
  full.erase(slash == std::string::npos ? 0 : slash + 1);
  full += name;
  return LoadLibraryA(full.c_str());
}

HRESULT JCoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out, DWORD) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  return CoCreateInstance(clsid, outer, context, iid, out);
}

LONG PellowReportCount() {
  ReportLog& log = Log();
  EnterCriticalSection(&log.lock);
  LONG n = static_cast<LONG>(log.reports.size());
  LeaveCriticalSection(&log.lock);
  return n;
}

BOOL PellowGetReport(LONG index, PellowReport* out) {
  ReportLog& log = Log();
  EnterCriticalSection(&log.lock);
  // The range is checked under the same lock as the copy, so a concurrent clear cannot shrink the
  // list between the two.
  BOOL ok = out && index >= 0 && index < static_cast<LONG>(log.reports.size());
  if (ok) *out = log.reports[index];
  LeaveCriticalSection(&log.lock);
  return ok;
}

// A plain read without the lock; each increment is atomic, so the value is some count that was
// reached.
LONG PellowAttachCount() { return g_attachCount; }

void PellowFailNextAttaches(LONG n) { InterlockedExchange(&g_attachesToFail, n > 0 ? n : 0); }

void PellowClearReports() {
  ReportLog& log = Log();
  EnterCriticalSection(&log.lock);
  log.reports.clear();
  LeaveCriticalSection(&log.lock);
}

}  // extern "C"
