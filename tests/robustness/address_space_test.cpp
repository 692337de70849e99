// Drawing long paths with the process's address space nearly used up: an offset line (side and quadrant
// offsets), a dashed line and a hatch fill, each drawn through stylesrv.dll's interfaces while all but a few
// megabytes of the 32-bit address space are taken. Every answer is E_OUTOFMEMORY or S_OK with the whole
// drawing; the process goes on, the same draw succeeds again once the space is given back, and the server
// unloads with nothing alive.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "display/style/stylesrv_clsid.h"
#include "display/style/stylesrv_itf.h"
#include "host/app/render_context.h"
#include "tests/lines/line_fixtures.h"

namespace {

// What a render target was handed, folded as it came: a hash of every call with its values in order, and
// counts. It allocates nothing, so it draws as well with the address space used up as without.
struct DrawnSummary {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  std::uint32_t calls = 0;
  std::uint32_t points = 0;
  bool operator==(const DrawnSummary&) const = default;
};

class SummingTarget final : public QuietTarget {
 public:
  HRESULT STDMETHODCALLTYPE SetPenColor(DWORD colour) override { return Note(3, &colour, sizeof colour); }
  HRESULT STDMETHODCALLTYPE SetPenWidth(double width) override { return Note(7, &width, sizeof width); }
  HRESULT STDMETHODCALLTYPE DrawPolyline(DWORD count, const double* points) override {
    drawn.points += count;
    return Note(14, points, 3 * sizeof(double) * count);
  }
  HRESULT STDMETHODCALLTYPE SetFillColor(DWORD colour) override { return Note(15, &colour, sizeof colour); }
  HRESULT STDMETHODCALLTYPE FillArea(DWORD count, const double* points) override {
    drawn.points += count;
    return Note(16, points, 3 * sizeof(double) * count);
  }
  HRESULT STDMETHODCALLTYPE DrawLine(const double* start, const double* end) override {
    drawn.points += 2;
    Note(17, start, 3 * sizeof(double));
    Fold(end, 3 * sizeof(double));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BeginDrawing(DWORD first, DWORD second) override {
    const DWORD both[2] = {first, second};
    return Note(18, both, sizeof both);
  }
  HRESULT STDMETHODCALLTYPE DrawBitmap(double, double, HBITMAP, HBITMAP, double, DWORD) override {
    return Note(19, nullptr, 0);
  }
  HRESULT STDMETHODCALLTYPE SetFirstCode(DWORD code) override { return Note(30, &code, sizeof code); }
  HRESULT STDMETHODCALLTYPE SetThirdCode(DWORD code) override { return Note(31, &code, sizeof code); }
  HRESULT STDMETHODCALLTYPE SetSecondCode(DWORD code) override { return Note(37, &code, sizeof code); }

  DrawnSummary drawn;

 private:
  HRESULT Note(std::uint32_t slot, const void* data, std::size_t bytes) {
    ++drawn.calls;
    Fold(&slot, sizeof slot);
    Fold(data, bytes);
    return S_OK;
  }
  void Fold(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) drawn.hash = (drawn.hash ^ p[i]) * 0x100000001B3ull;
  }
};

// Takes the whole free address space but `left` bytes, which stay free in one piece; committed where the system
// lets it, reserved otherwise. The blocks' list lives outside the heap, which the filling starves.
class AddressSpaceFiller {
 public:
  AddressSpaceFiller() = default;
  AddressSpaceFiller(const AddressSpaceFiller&) = delete;
  AddressSpaceFiller& operator=(const AddressSpaceFiller&) = delete;
  ~AddressSpaceFiller() { Release(); }

  void Fill(SIZE_T left) {
    void* kept = left ? VirtualAlloc(nullptr, left, MEM_RESERVE, PAGE_NOACCESS) : nullptr;
    for (SIZE_T size = SIZE_T{1} << 30; size >= kGranularity; size /= 2) {
      while (m_count < kMostBlocks) {
        void* block = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!block) block = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
        if (!block) break;
        m_blocks[m_count++] = block;
        m_taken += size;
      }
    }
    if (kept) VirtualFree(kept, 0, MEM_RELEASE);
  }
  void Release() {
    while (m_count > 0) VirtualFree(m_blocks[--m_count], 0, MEM_RELEASE);
    m_taken = 0;
  }
  SIZE_T taken() const { return m_taken; }

 private:
  static constexpr SIZE_T kGranularity = 64 * 1024;
  static constexpr int kMostBlocks = 1 << 16;
  static inline void* m_blocks[kMostBlocks];
  int m_count = 0;
  SIZE_T m_taken = 0;
};

// One draw as a host makes it, into the target given; everything it needs is made beforehand.
struct Drawing {
  const char* name;
  std::function<HRESULT(SummingTarget*)> draw;
};

// A wavy line along x: step 0.05, amplitude 0.6, wavelength 30 (its crests are wider than the offset).
std::vector<double> WavyLine(DWORD count) {
  std::vector<double> xyz;
  xyz.reserve(3 * std::size_t{count});
  for (DWORD i = 0; i < count; ++i) {
    const double x = 0.05 * i;
    xyz.insert(xyz.end(), {x, 0.6 * std::sin(2 * M_PI * x / 30), 0.0});
  }
  return xyz;
}

// A closed outline around the origin, radius 100 with a ripple, that never crosses itself.
std::vector<double> RippledCircle(DWORD count) {
  std::vector<double> xyz;
  xyz.reserve(3 * std::size_t{count});
  for (DWORD i = 0; i < count; ++i) {
    const double t = 2 * M_PI * i / count;
    const double r = 100 + 0.5 * std::sin(400 * t);
    xyz.insert(xyz.end(), {r * std::cos(t), r * std::sin(t), 0.0});
  }
  return xyz;
}

constexpr DWORD kLinePoints = 100000;
constexpr DWORD kBoundaryPoints = 40000;
constexpr SIZE_T kMegabyte = 1024 * 1024;
// What is left free of the address space while each draw is made.
constexpr SIZE_T kLeft[] = {64 * kMegabyte, 16 * kMegabyte, 4 * kMegabyte, 1 * kMegabyte};

void SweepDrawings() {
  RegisterLineVersions();
  const TestGeometry line(WavyLine(kLinePoints));
  const TestGeometry boundary(RippledCircle(kBoundaryPoints));
  const RenderContextScales scales = UnitScales();

  // The offset lines draw a solid line moved by 1; the quadrant one moves each leg towards the first quadrant.
  StyleComPtr<IJStyleLineSolid> solid(NewStyle<IJStyleLineSolid>(CLSID_JStyleLineSolid, IID_IJStyleLineSolid));
  StyleComPtr<IJStyleOLG> side(NewStyle<IJStyleOLG>(CLSID_JStyleOLG, IID_IJStyleOLG));
  StyleComPtr<IJStyleOLG> quadrant(NewStyle<IJStyleOLG>(CLSID_JStyleOLG, IID_IJStyleOLG));
  ASSERT_TRUE(solid && side && quadrant);
  for (IJStyleOLG* olg : {side.Get(), quadrant.Get()}) {
    ASSERT_EQ(olg->SetOffset(1.0), S_OK);
    ASSERT_EQ(Query<IJStyleRender>(olg, IID_IJStyleRender)->SetReferencedStyle(solid.Get()), S_OK);
  }
  ASSERT_EQ(side->SetMode(0), S_OK);
  ASSERT_EQ(quadrant->SetMode(1), S_OK);
  const StyleComPtr<IJStyleRender> sideRender = Query<IJStyleRender>(side.Get(), IID_IJStyleRender);
  const StyleComPtr<IJStyleRender> quadrantRender = Query<IJStyleRender>(quadrant.Get(), IID_IJStyleRender);

  // A dash type of 1 on, 0.5 off, which the target leaves to the dash generation.
  StyleComPtr<IJStyleSimpleDashType> dash(
      NewStyle<IJStyleSimpleDashType>(CLSID_JStyleSimpleDashType, IID_IJStyleSimpleDashType));
  ASSERT_TRUE(dash);
  double lengths[] = {1.0, -0.5};
  tagStyleSimpleDashTypeData dashData{};
  dashData.unitsCode = 13;
  dashData.count = 2;
  dashData.lengths = lengths;
  dashData.endFraction = 0.5;
  ASSERT_EQ(dash->SetData(&dashData), S_OK);
  const StyleComPtr<IJStyleDashTypeRender> dashRender =
      Query<IJStyleDashTypeRender>(dash.Get(), IID_IJStyleDashTypeRender);

  // Solid hatch lines one unit apart at 30 degrees: some two hundred across the outline, more where they graze
  // its ripple.
  StyleComPtr<IJStyleHatchFill> hatch(NewStyle<IJStyleHatchFill>(CLSID_JStyleHatchFill, IID_IJStyleHatchFill));
  ASSERT_TRUE(hatch);
  ASSERT_EQ(hatch->SetUnits(STYLE_UNITS_11), S_OK);
  ASSERT_EQ(hatch->SetFlags(HATCH_SCALE_SPACING | HATCH_SCALE_ORIGINS), S_OK);
  HatchFamilyDesc family{};
  family.angle = M_PI / 6;
  family.spacing = 1.0;
  family.color = 0x0000FF;
  family.width = 0.5;
  LONG index = -1;
  ASSERT_EQ(hatch->AddFamily(&family, &index), S_OK);
  const StyleComPtr<IJStyleFillTypeRender> hatchRender =
      Query<IJStyleFillTypeRender>(hatch.Get(), IID_IJStyleFillTypeRender);
  host_app::RenderContext context;
  FillDrawingSetup setup{};
  setup.context = &context;
  setup.unitsCode = STYLE_UNITS_11;

  const Drawing drawings[] = {
      {"side offset",
       [&](SummingTarget* target) {
         tagStyleOverride record = EmptyRecord();
         const StyleElementRecord element{0, 0, nullptr, 0, 0};
         return sideRender->RenderWithContext(&line.record, target, &scales, nullptr, &record, &element);
       }},
      {"quadrant offset",
       [&](SummingTarget* target) {
         tagStyleOverride record = EmptyRecord();
         const StyleElementRecord element{0, 0, nullptr, 103, 0};
         return quadrantRender->RenderWithContext(&line.record, target, &scales, nullptr, &record, &element);
       }},
      {"dashed line",
       [&](SummingTarget* target) {
         return dashRender->RenderDashes(line.record.pointList, target, &scales, 0, nullptr, nullptr, 0x0000FF,
                                         0.5);
       }},
      {"hatch fill",
       [&](SummingTarget* target) {
         tagStyleOverride record = EmptyRecord();
         return hatchRender->Render(&boundary.record, target, &scales, nullptr, &record, TRUE, &setup);
       }},
  };

  AddressSpaceFiller filler;
  for (const Drawing& drawing : drawings) {
    SCOPED_TRACE(drawing.name);
    SummingTarget roomy;
    ASSERT_EQ(drawing.draw(&roomy), S_OK);
    ASSERT_GT(roomy.drawn.points, 0u) << "the draw with memory free draws";

    // Nothing is asserted, and nothing of the test allocates, while the space is taken.
    struct Answer {
      HRESULT hr;
      DrawnSummary drawn;
      SIZE_T taken;
    } answers[std::size(kLeft)];
    for (std::size_t k = 0; k < std::size(kLeft); ++k) {
      SummingTarget target;
      filler.Fill(kLeft[k]);
      answers[k].hr = drawing.draw(&target);
      answers[k].taken = filler.taken();
      filler.Release();
      answers[k].drawn = target.drawn;
    }
    std::printf("%s:", drawing.name);
    for (std::size_t k = 0; k < std::size(kLeft); ++k) {
      std::printf(" %u MB left 0x%08lX (%u of %u points);", static_cast<unsigned>(kLeft[k] / kMegabyte),
                  static_cast<unsigned long>(answers[k].hr), answers[k].drawn.points, roomy.drawn.points);
    }
    std::printf("\n");
    for (std::size_t k = 0; k < std::size(kLeft); ++k) {
      SCOPED_TRACE(testing::Message() << kLeft[k] / kMegabyte << " MB left");
      EXPECT_GT(answers[k].taken, SIZE_T{1024} * kMegabyte) << "the address space was not used up";
      if (answers[k].hr != E_OUTOFMEMORY) {
        EXPECT_EQ(answers[k].hr, S_OK);
        EXPECT_TRUE(answers[k].drawn == roomy.drawn)
            << answers[k].drawn.calls << " calls, " << answers[k].drawn.points << " points drawn of "
            << roomy.drawn.calls << " calls, " << roomy.drawn.points << " points";
      }
    }

    SummingTarget again;
    EXPECT_EQ(drawing.draw(&again), S_OK);
    EXPECT_TRUE(again.drawn == roomy.drawn) << "drawn again with the space given back";
  }
}

// The sweep above over every drawing; then, its styles let go, nothing of the server is alive.
TEST(AddressSpaceTest, DrawingWithTheAddressSpaceUsedUpAnswersNoMemoryOrTheWholeDrawing) {
  SweepDrawings();
  stylesrv_test::ServerModule server;
  ASSERT_TRUE(server.loaded());
  EXPECT_EQ(server.internals().GetLiveObjectCount(), 0);
  EXPECT_EQ(server.CanUnloadNow(), S_OK);
}

}  // namespace
