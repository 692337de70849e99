// The shell of the in-process server: loading and unloading, per-thread blocks, the counts that decide whether
// the library may be unloaded, the class table, and the process-wide settings exported as plain functions.
#include "display/style/server.h"

#include <cstring>
#include <new>

#include "display/style/ptrlist.h"
#include "display/style/stylacc/JVOQStyleAccess.h"
#include "display/style/stylbas/JMissingGraphic.h"
#include "display/style/stylcst/JSCustodian.h"
#include "display/style/stylesrv_clsid.h"
#include "display/style/styllib/JStyleLib.h"
#include "display/style/styllib/JStyleResource.h"
#include "display/style/styllib/JStyleUnit.h"
#include "display/style/styles/JStyleBitmap.h"
#include "display/style/stylspt/StdDashResources.h"
#include "display/style/styles/JStyleHatchFill.h"
#include "display/style/styles/JStyleLineSolid.h"
#include "display/style/styles/JStyleLinePointGen.h"
#include "display/style/styles/JStyleLineTerminator.h"
#include "display/style/styles/JStyleMultiplexer.h"
#include "display/style/styles/JStyleOLG.h"
#include "display/style/styles/JStyleOverride.h"
#include "display/style/styles/JStylePointSymbol.h"
#include "display/style/styles/JStyleSimpleDashType.h"
#include "display/style/styles/JStyleSimpleFill.h"
#include "display/style/styles/JStyleSimpleLine.h"
#include "display/style/styles/JStyleSimpleMultiplexer.h"
#include "display/style/stylspt/StyleExports.h"
#include "display/style/styles/JStyleTextChar.h"
#include "display/style/styles/JStyleTextPara.h"
#include "display/style/styles/JStyleSymbolFill.h"
#include "display/style/styles/JStyleObjectCallback.h"
#include "display/style/symdef/JSymbolDef.h"
#include "display/style/wrkbnch/JWorkbenchPointSymbol.h"
#include "display/style/wrkbnch/JWorkbenchGeneric.h"
#include "display/style/wrkbnch/Mux3dStyleWorkbench.h"
#include "display/style/wrkshop/JStyleDescriptor.h"
#include "display/style/wrkshop/JStyleWorkshop.h"
#include "display/style/wrkbnch/JWorkbenchDash.h"
#include "display/style/wrkbnch/JWorkbenchLinear.h"
#include "display/style/textscratch.h"
#include "bspline/core/test_support.h"
#include "geometry/fill.h"
#include "geometry/fill_test_support.h"
#include "geometry/platform.h"
#include "host/pellow/pellow.h"
#include "services/daxutil/daxutil.h"
#include "display/style/stylspt/AddStyles.h"

namespace {

// The source name HRerr reports with each argument error that HUseStyleLibrarian raises.
constexpr const char kSource[] = "SERVER";

// The fill code's pool lock takes its init_priority from GEOM_INIT_FILL_POOL_LOCK. This keeps that
// value equal to the server's own slot for it, so the start-up order listed in server.h stays
// true: the block list is built at 1001, then the pool lock at 1002.
static_assert(GEOM_INIT_FILL_POOL_LOCK == STYLESRV_INIT_FILL_POOLS, "the fill pools' lock keeps its place");

// The counts are the only state here that several host threads may change at once (objects are created on
// any thread), so they move with interlocked operations; everything else is plain.
volatile LONG g_liveObjectCount = 0;
// DllCanUnloadNow allows an unload only while both counts are zero. Reads take the value as it
// stands, with no interlock.
volatile LONG g_serverLockCount = 0;

// TLS_OUT_OF_INDEXES marks the time before process attach and after process detach.
// GetStyleTlsBlock tests for it and answers null then, rather than asking the system about a slot
// it does not hold.
DWORD g_tlsSlot = TLS_OUT_OF_INDEXES;
// Set at process attach, and freed and cleared at process detach. It is null when the attach found
// no module.
HMODULE g_resourceModule = nullptr;
// Only HUseStyleLibrarian stores or answers this. Since no reference is taken, the caller that
// stores an object has to keep it alive until it clears or replaces it.
IUnknown* g_librarian = nullptr;  // held without a reference
// The colour GetExceptionColor answers until SetExceptionColor replaces it.
DWORD g_exceptionColor = 0x0000FFC6;
// Set through the internals table. While it is null, DllMain counts nothing.
StyleTlsProbe* g_tlsProbe = nullptr;

// Every block handed out, so that process detach frees those of threads that never detached. Changed only
// inside DllMain, which the loader serialises. Its destructor, on the runtime's exit list, empties it again.
__attribute__((init_priority(STYLESRV_INIT_BLOCK_LIST))) JPtrList g_blockList(10);

// ---- the class table ----

constexpr StyleClassRow kRowJStyleMultiplexer =
    StyleClassRowFor<JStyleMultiplexer, StyleAllocator::Engine>("JStyleMultiplexer");
constexpr StyleClassRow kRowJStyleSimpleFill =
    StyleClassRowFor<JStyleSimpleFill, StyleAllocator::Engine>("JStyleSimpleFill");
constexpr StyleClassRow kRowJStyleHatchFill =
    StyleClassRowFor<JStyleHatchFill, StyleAllocator::Engine>("JStyleHatchFill");
constexpr StyleClassRow kRowJStyleTextChar =
    StyleClassRowFor<JStyleTextChar, StyleAllocator::Engine>("JStyleTextChar");
constexpr StyleClassRow kRowJStyleTextPara =
    StyleClassRowFor<JStyleTextPara, StyleAllocator::Engine>("JStyleTextPara");
constexpr StyleClassRow kRowJStyleSimpleLine =
    StyleClassRowFor<JStyleSimpleLine, StyleAllocator::Engine>("JStyleSimpleLine");
constexpr StyleClassRow kRowJStyleSimpleDashType =
    StyleClassRowFor<JStyleSimpleDashType, StyleAllocator::Engine>("JStyleSimpleDashType");
constexpr StyleClassRow kRowJStyleOverride =
    StyleClassRowFor<JStyleOverride, StyleAllocator::Engine>("JStyleOverride");
constexpr StyleClassRow kRowJStyleOLG = StyleClassRowFor<JStyleOLG, StyleAllocator::Engine>("JStyleOLG");
constexpr StyleClassRow kRowJStyleBitmap = StyleClassRowFor<JStyleBitmap, StyleAllocator::Engine>("JStyleBitmap");
constexpr StyleClassRow kRowJStylePointSymbol =
    StyleClassRowFor<JStylePointSymbol, StyleAllocator::Engine>("JStylePointSymbol");
constexpr StyleClassRow kRowJStyleLineTerminator =
    StyleClassRowFor<JStyleLineTerminator, StyleAllocator::Engine>("JStyleLineTerminator");
constexpr StyleClassRow kRowJStyleLinePointGen =
    StyleClassRowFor<JStyleLinePointGen, StyleAllocator::Engine>("JStyleLinePointGen");
constexpr StyleClassRow kRowJStyleLineSolid =
    StyleClassRowFor<JStyleLineSolid, StyleAllocator::Engine>("JStyleLineSolid");
constexpr StyleClassRow kRowJStyleSimpleMultiplexer =
    StyleClassRowFor<JStyleSimpleMultiplexer, StyleAllocator::Engine>("JStyleSimpleMultiplexer");
constexpr StyleClassRow kRowJStyleSymbolFill =
    StyleClassRowFor<JStyleSymbolFill, StyleAllocator::Engine>("JStyleSymbolFill");
// This row and the ones below it, other than the library, unit, resource and symbol definition
// rows, take StyleAllocator::Ordinary, where the style rows above take Engine. The row fixes the
// allocator for its class.
constexpr StyleClassRow kRowJStyleObjectCallback =
    StyleClassRowFor<JStyleObjectCallback, StyleAllocator::Ordinary>("JStyleObjectCallback");
constexpr StyleClassRow kRowJStyleLib = StyleClassRowFor<JStyleLib, StyleAllocator::Engine>("JStyleLib");
constexpr StyleClassRow kRowJStyleUnit = StyleClassRowFor<JStyleUnit, StyleAllocator::Engine>("JStyleUnit");
constexpr StyleClassRow kRowJStyleResource =
    StyleClassRowFor<JStyleResource, StyleAllocator::Engine>("JStyleResource");
// The only row built with a further step, JSymbolDef::PostConstruct, which the row carries along
// with its class.
constexpr StyleClassRow kRowJSymbolDef =
    StyleClassRowWithStep<JSymbolDef, StyleAllocator::Engine>("JSymbolDef", &JSymbolDef::PostConstruct);
constexpr StyleClassRow kRowJSCustodian = StyleClassRowFor<JSCustodian, StyleAllocator::Ordinary>("JSCustodian");
constexpr StyleClassRow kRowJVOQStyleAccess =
    StyleClassRowFor<JVOQStyleAccess, StyleAllocator::Ordinary>("JVOQStyleAccess");
constexpr StyleClassRow kRowJStyleWorkshop =
    StyleClassRowFor<JStyleWorkshop, StyleAllocator::Ordinary>("JStyleWorkshop");
constexpr StyleClassRow kRowJStyleDescriptor =
    StyleClassRowFor<JStyleDescriptor, StyleAllocator::Ordinary>("JStyleDescriptor");
constexpr StyleClassRow kRowJWorkbenchLinear =
    StyleClassRowFor<JWorkbenchLinear, StyleAllocator::Ordinary>("JWorkbenchLinear");
constexpr StyleClassRow kRowJWorkbenchDash =
    StyleClassRowFor<JWorkbenchDash, StyleAllocator::Ordinary>("JWorkbenchDash");
constexpr StyleClassRow kRowJWorkbenchPointSymbol =
    StyleClassRowFor<JWorkbenchPointSymbol, StyleAllocator::Ordinary>("JWorkbenchPointSymbol");
constexpr StyleClassRow kRowMux3dStyleWorkbench =
    StyleClassRowFor<Mux3dStyleWorkbench, StyleAllocator::Ordinary>("Mux3dStyleWorkbench");
constexpr StyleClassRow kRowJWorkbenchGeneric =
    StyleClassRowFor<JWorkbenchGeneric, StyleAllocator::Ordinary>("JWorkbenchGeneric");

// STYLESRV_SERVED_CLSIDS expands this once per served name, pairing CLSID_name with the row of
// class cls. An entry whose class has no kRow constant above fails to compile.
#define STYLESRV_TABLE_ENTRY(name, cls, ...) {&CLSID_##name, &kRow##cls},
constexpr StyleClsidEntry kClassEntries[] = {STYLESRV_SERVED_CLSIDS(STYLESRV_TABLE_ENTRY)};
#undef STYLESRV_TABLE_ENTRY
// There are 40 entries against 30 rows, so at least ten CLSIDs share a row. Adding or dropping an
// entry in the list breaks this check until the count here is changed to match.
static_assert(sizeof kClassEntries / sizeof kClassEntries[0] == 40);

// The length is taken from the array itself, so it cannot drift from the entries.
constexpr StyleClassTable kClassTable{kClassEntries, sizeof kClassEntries / sizeof kClassEntries[0]};

// ---- per-thread blocks ----

void AttachThreadBlock() {
  // LPTR zero-fills the block, so every word of it (scratch, custodian, flags) starts out null or
  // zero for the new thread.
  auto* block = static_cast<StyleTlsBlock*>(LocalAlloc(LPTR, sizeof(StyleTlsBlock)));
  // A failed allocation leaves the thread without a block. GetStyleTlsBlock then answers null for
  // it, as it does for a thread that ran before the load.
  if (!block) return;
  // The block is listed before it goes into the slot. A block the list cannot hold is freed at
  // once, so a slot never holds a block that process detach could not find.
  if (!g_blockList.AddHead(block)) {
    LocalFree(block);
    return;
  }
  TlsSetValue(g_tlsSlot, block);
  // Counted only once the block is both listed and in its slot; a failed attach counts nothing.
  if (g_tlsProbe) InterlockedIncrement(&g_tlsProbe->blocksAttached);
}

void FreeThreadBlock(StyleTlsBlock* block) {
  // Taken before the free, so the probe counts a freed scratch only when there was one and the
  // call left the pointer null.
  const bool hadScratch = block->textScratch != nullptr;
  FreeThreadTextScratch(&block->textScratch);
  if (hadScratch && !block->textScratch && g_tlsProbe) InterlockedIncrement(&g_tlsProbe->textScratchFreed);
  // The custodian word is not released here, whichever path frees the block.
  LocalFree(block);
  if (g_tlsProbe) InterlockedIncrement(&g_tlsProbe->blocksFreed);
}

void DetachThreadBlock() {
  auto* block = static_cast<StyleTlsBlock*>(TlsGetValue(g_tlsSlot));
  if (!block) return;
  // The slot is cleared before the block is freed, so the thread is not left pointing at freed
  // memory.
  TlsSetValue(g_tlsSlot, nullptr);
  // A block only reaches a slot after AttachThreadBlock has listed it, so the block read from the
  // slot is in the list.
  g_blockList.RemoveAt(g_blockList.Find(block));
  FreeThreadBlock(block);
}

void FreeRemainingThreadBlocks() {
  // The blocks are freed during the walk but the nodes stay until RemoveAll, so node->next is
  // still readable after each free.
  for (JPtrList::Node* node = g_blockList.GetHead(); node; node = node->next) {
    FreeThreadBlock(static_cast<StyleTlsBlock*>(node->value));
  }
  // Emptied so that TlsBlockCount answers zero after detach and the list's destructor finds
  // nothing left.
  g_blockList.RemoveAll();
}

// ---- internal access ----

// The routine whose exits the tests force, and how.
const char* g_forcedRoutine = nullptr;
int g_forcedRc = 0;
bool g_forcedThrow = false;

// Installed as the library's fault hook. It returns at once unless lname matches the forced
// routine; then it throws std::bad_alloc or overwrites *rc, and leaves a null rc alone.
void ForcedExit(const char* lname, int* rc) {
  if (!g_forcedRoutine || !lname || std::strcmp(lname, g_forcedRoutine) != 0) return;
  if (g_forcedThrow) throw std::bad_alloc();
  if (rc) *rc = g_forcedRc;
}

// A null lname removes the hook. The name is kept as a pointer, not copied, so the caller's string
// must outlive the next call.
void ForceRoutineExit(const char* lname, int rc, bool throws) {
  g_forcedRoutine = lname;
  g_forcedRc = rc;
  g_forcedThrow = throws;
  BSsetfaulthook(lname ? &ForcedExit : nullptr);
}

UINT TlsBlockCount() { return g_blockList.GetCount(); }
HMODULE ResourceModule() { return g_resourceModule; }
void SetTlsProbe(StyleTlsProbe* probe) { g_tlsProbe = probe; }
const StyleClassTable* ClassTable() { return &kClassTable; }
// Adapts the pointer form the internals table uses to the reference form of
// GetClassObjectFromTable.
HRESULT ClassObjectFromTable(const StyleClassTable* table, REFCLSID clsid, REFIID iid, void** out) {
  return GetClassObjectFromTable(*table, clsid, iid, out);
}

// Aggregate initialisation is positional, so these entries must follow the fields of
// StyleServerInternals one by one. The first word is the table's own size, for callers built
// against a shorter table.
const StyleServerInternals kInternals{
    sizeof(StyleServerInternals),
    &GetLiveObjectCount,
    &GetServerLockCount,
    &IncrementLiveObjectCount,
    &DecrementLiveObjectCount,
    &GetStyleTlsBlock,
    &GetTlsConversionState,
    &GetTlsCustodianSlot,
    &TlsBlockCount,
    &ResourceModule,
    &SetTlsProbe,
    &ClassTable,
    &ClassObjectFromTable,
    &GetMissingGraphic,
    &StyleLibDropObjects,
    &GetDocumentServiceTable,
    &JStyleLinePointGen::StaticRunStateInUse,
    &JVOQStyleAccess::LastVersionMessage,
    &FillTrapPooledBlocks,
    &FillAllocFailAt,
    &FillTrapFlushPools,
    &ValidateStyleName,
    &GetStdDashResourceFunctions,
    &JStyleSymbolFill::CaptureSlotOf,
    &GetDefaultStyleFunctions,
    &BSallocfailat,
    &BSallocfailpending,
    &ForceRoutineExit,
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      g_tlsSlot = TlsAlloc();
      // Every attached thread is expected to have its block; without a slot there are none, so do not load.
      if (g_tlsSlot == TLS_OUT_OF_INDEXES) return FALSE;
      // The loading thread receives no DLL_THREAD_ATTACH, so its block is made here.
      AttachThreadBlock();
      // A missing resource module does not fail the load; GetStyleResourceModule then answers
      // null.
      g_resourceModule = AttachLocaleResDLL(module, "Tellury.drx", 3, 0, 1);
      return TRUE;

    case DLL_THREAD_ATTACH:
      AttachThreadBlock();
      return TRUE;

    case DLL_THREAD_DETACH:
      DetachThreadBlock();
      return TRUE;

    case DLL_PROCESS_DETACH:
      // The pools are flushed first, while the blocks and the resource module are still in place.
      FillTrapFlushPools();
      if (g_resourceModule) {
        FreeLibrary(g_resourceModule);
        g_resourceModule = nullptr;
      }
      // The detaching thread's own block goes through the usual path, which also clears its slot.
      // The blocks of other threads are freed from the list next.
      DetachThreadBlock();
      // The custodians in these blocks are not released: their threads may be gone, and with them the
      // apartments their objects belong to.
      FreeRemainingThreadBlocks();
      TlsFree(g_tlsSlot);
      // Reset so GetStyleTlsBlock answers null from here on instead of reading a freed slot.
      g_tlsSlot = TLS_OUT_OF_INDEXES;
      return TRUE;

    default:
      // Any reason code other than the four above fails.
      return FALSE;
  }
}

StyleTlsBlock* GetStyleTlsBlock() {
  if (g_tlsSlot == TLS_OUT_OF_INDEXES) return nullptr;
  return static_cast<StyleTlsBlock*>(TlsGetValue(g_tlsSlot));
}

std::uint32_t* GetTlsConversionState() {
  StyleTlsBlock* block = GetStyleTlsBlock();
  return block ? &block->conversionPending : nullptr;
}

IUnknown** GetTlsCustodianSlot() {
  StyleTlsBlock* block = GetStyleTlsBlock();
  return block ? &block->custodian : nullptr;
}

void IncrementLiveObjectCount() { InterlockedIncrement(&g_liveObjectCount); }
void DecrementLiveObjectCount() { InterlockedDecrement(&g_liveObjectCount); }
void IncrementServerLockCount() { InterlockedIncrement(&g_serverLockCount); }
void DecrementServerLockCount() { InterlockedDecrement(&g_serverLockCount); }
LONG GetLiveObjectCount() { return g_liveObjectCount; }
LONG GetServerLockCount() { return g_serverLockCount; }
HMODULE GetStyleResourceModule() { return g_resourceModule; }

const StyleClassTable& GetStyleClassTable() { return kClassTable; }

HRESULT GetClassObjectFromTable(const StyleClassTable& table, REFCLSID clsid, REFIID iid, void** out) {
  // *out is left as it was for an interface a class object does not have.
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
  // Tested after the interface, so a null out with an unsupported interface answers E_NOINTERFACE,
  // not E_INVALIDARG.
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  const StyleClassRow* row = table.Find(clsid);
  // A row found without a create function answers the same E_FAIL as an unknown CLSID.
  if (!row || !row->create) return E_FAIL;
  // nothrow turns an allocation failure into E_OUTOFMEMORY instead of an exception crossing the
  // export.
  auto* factory = new (std::nothrow) UClassFactory(*row, TRUE);
  if (!factory) return E_OUTOFMEMORY;
  *out = static_cast<IClassFactory*>(factory);
  // The reference is added only after *out has been set.
  factory->AddRef();
  return S_OK;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  return GetClassObjectFromTable(kClassTable, clsid, iid, out);
}

STDAPI DllCanUnloadNow() {
  // S_OK only when both counts are zero. Any live object or server lock keeps the library loaded.
  return GetLiveObjectCount() != 0 || GetServerLockCount() != 0 ? S_FALSE : S_OK;
}

extern "C" HRESULT WINAPI HUseStyleLibrarian(DWORD mode, IUnknown** slot) {
  // mode must be 0 or 1, and slot must be readable and writable for four bytes. Otherwise the
  // error is reported and nothing is changed.
  if (mode > 1 || !slot || IsBadReadPtr(slot, 4) || IsBadWritePtr(slot, 4)) {
    HRerr(E_INVALIDARG, 0, kSource, 637);
    return E_INVALIDARG;
  }
  if (mode == 0) {
    *slot = g_librarian;
    return S_OK;
  }
  // In mode 1 the pointed-to object is probed as well. A null pointer passes the probe and clears
  // the stored librarian.
  IUnknown* librarian = *slot;
  if (librarian && (IsBadReadPtr(librarian, 4) || IsBadWritePtr(librarian, 4))) {
    HRerr(E_INVALIDARG, 0, kSource, 642);
    return E_INVALIDARG;
  }
  g_librarian = librarian;
  return S_OK;
}

extern "C" DWORD WINAPI SetExceptionColor(DWORD colour) {
  g_exceptionColor = colour;
  // Answers the value just stored, not the one it replaced.
  return g_exceptionColor;
}

extern "C" DWORD WINAPI GetExceptionColor() { return g_exceptionColor; }

// The table is static, so the pointer stays valid for as long as the library is loaded.
extern "C" const StyleServerInternals* WINAPI GetStyleServerInternals() { return &kInternals; }
