// Composite offsets of line work as digitisers hand it over: corners with jitter and spikes, runs that double back
// along themselves, a closed outline with spikes along a side. Each chain is given leg by leg and as one polyline
// split in two components, and judged by the plain rule: rc 0 on a chain that does not cross itself, the pieces end
// to end, nothing nearer the chain than the distance less the offset tolerance, nothing on the side not asked for,
// and the polyline's answer the legs' within the offset tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/bspline/offset/line_work.h"

namespace {

using line_work::Given;
using line_work::Offset;

// A chain's points x0, y0, x1, y1, ...; closed, it runs on from the last back to the first.
struct Line {
  std::vector<double> xy;
  bool closed = false;
  std::vector<int> cuts;  // the points the polyline's components end on, from the first to the last; none: halves
};

// The chain as components: every leg a line of its own, or the polyline through its points in two order-2
// components split at its middle point, its knots spaced as given.
Given components(const Line &l, bool legs, line_work::Knots knots = line_work::Knots::uniform) {
  std::vector<double> p = l.xy;
  if (l.closed) p.insert(p.end(), {l.xy[0], l.xy[1]});
  const int n = static_cast<int>(p.size() / 2);
  if (legs) return line_work::legs(p);
  return line_work::polylines(p, l.cuts.empty() ? std::vector<int>{0, n / 2, n - 1} : l.cuts, knots);
}

// The plain rule on every piece's every point; a connecting line of the straight corners (option 2), which cuts
// its corner by design, by its ends. A chain that crosses itself may fall apart.
std::string plain_fault(const Line &l, const Offset &a, double d, bool crosses, std::int16_t option = -1) {
  return line_work::plain_fault(l.xy, a, d, line_work::Rule{BStoltab[bstol::offset_tol], l.closed, option, crosses});
}

// Every road into the chain: leg by leg and as a polyline, each option and loop mode, on the sides given. Failures
// carry the row's name.
void judge_all(const char *what, const Line &l, std::vector<BSboolean> sides, double d, bool crosses = false,
               const std::vector<std::int16_t> &options = {0, 1, 2},
               line_work::Knots knots = line_work::Knots::uniform) {
  const Given by_legs = components(l, true), by_poly = components(l, false, knots);
  for (const BSboolean side : sides)
    for (const std::int16_t option : options)
      for (const std::int16_t loop_mode : {1, 2}) {
        SCOPED_TRACE(testing::Message() << what << ", side " << int(side) << ", option " << option << ", loop mode "
                                        << loop_mode);
        const Offset legs(by_legs, side, d, option, loop_mode, l.closed), poly(by_poly, side, d, option, loop_mode,
                                                                               l.closed);
        EXPECT_EQ(plain_fault(l, legs, d, crosses, option), "") << "legs";
        EXPECT_EQ(plain_fault(l, poly, d, crosses, option), "") << "polyline";
        if ((legs.rc == 0 || legs.rc == 47) && (poly.rc == 0 || poly.rc == 47)) {
          EXPECT_LE(line_work::apart(legs, poly, 0, 0, 64), BStoltab[bstol::offset_tol]);
        }
      }
}

// A closed rectangle 20 by 12 whose sides run through points off their lines by up to 1e-10, with three spikes
// that run back along its top side and on again.
const double kRectangle[] = {
    0, -5.3792711784836039e-11, 0.31118148150144526, -4.1640050899408952e-11,
    0.96702802311549496, -3.4112184757962352e-11, 1.9307161316818506, 3.8969152688416732e-11,
    2.2143886479555173, -7.1606734377647823e-11, 2.4377742352095271, -7.829453778252233e-11,
    2.469084689198632, 7.231704700640854e-11, 2.535841135214417, -6.5828362650325047e-11,
    3.2487747107909204, -5.4229568505987886e-11, 4.2145147297676626, 4.2944102803695971e-11,
    4.3386023029577352, 2.2139549728209427e-11, 4.8744533873273124, -6.9198331227520296e-11,
    5.1765680149429674, 9.9359697549607381e-11, 5.3393940621087133, -7.7764598871908326e-11,
    5.5181650454809343, -5.3943399701573832e-12, 5.9479162438004129, 8.4558911754849485e-11,
    6.3590441437787426, -2.4110891499213567e-11, 7.49083983562622, -1.5637682996898884e-11,
    8.2243061195832361, -7.1173500825677589e-11, 8.2490599816299781, 7.4603172574908196e-11,
    8.3558763021636597, 6.6068830046258765e-11, 8.7206283286733779, 4.7895038696136271e-11,
    9.7225880753565743, 8.1784647765194685e-11, 9.8251067170282962, -1.0572785356577161e-11,
    10.297738842876367, 6.6569729649059353e-11, 10.606793071834952, 3.3930160296662415e-11,
    10.736620787962462, 9.3002143763249301e-11, 10.876505066167613, 5.5700939949378781e-11,
    11.072069477265538, -2.8022380733117551e-11, 11.296636334002148, -1.6562906789932814e-11,
    11.569251922173846, -4.1827350764518238e-11, 11.66164273798746, 5.7366982459456121e-11,
    11.675074443038969, -9.3458272085153233e-11, 13.049449236577704, 1.8855444034514363e-11,
    13.259967992562871, 3.4554947232352661e-11, 13.696768308490828, 1.9540251778720418e-11,
    13.988306877780479, -7.9841619224142827e-11, 14.121489164537302, 8.5504988895485271e-11,
    14.573015898672608, -5.9842423639588826e-11, 14.663792440522576, -6.4518330867231243e-11,
    15.195301573136357, -2.0961441822370889e-11, 15.389723566604603, -7.5156064333666569e-11,
    15.443189988147134, 9.127662903151573e-11, 15.565675514484589, 6.958718831746929e-11,
    15.708812513553296, 4.8982397514918034e-11, 16.456357534578061, 1.4070316085950048e-12,
    16.552580009508297, 9.5945100313556735e-11, 17.512467504725542, -6.2847136461912578e-11,
    17.558594997418872, -1.573348314179218e-12, 19.073866547920655, -1.5893896190300367e-11,
    19.715710048986782, 1.4388115367110581e-11, 19.999999999900048, 0,
    20.000000000077147, 0.38465672749936597, 19.999999999972705, 0.51492931413536824,
    20.000000000099529, 0.67134479343436304, 20.000000000078447, 0.7826571598785117,
    19.999999999921119, 0.8255961459577783, 20.00000000007579, 0.8462362266448058,
    19.999999999954426, 1.0000170023019446, 20.000000000095884, 1.0151932154288745,
    19.999999999977362, 1.1289101943828672, 19.999999999950607, 1.3848743440808431,
    19.999999999910543, 1.4541732576624335, 19.999999999932662, 1.5381380116659753,
    19.99999999994094, 1.705160800684332, 20.000000000030806, 1.7891707955454974,
    20.00000000008891, 1.8871248979074005, 19.99999999994786, 2.0160567649849286,
    20.000000000040799, 2.2337349487681242, 19.999999999907743, 2.8226925937357308,
    20.000000000003315, 3.1438501639064471, 20.000000000070841, 3.1649677080547374,
    19.999999999998671, 3.9572680596686238, 19.999999999993463, 4.174636690610658,
    20.00000000005689, 4.2278236353643646, 19.999999999908553, 4.3159479542423975,
    19.99999999999978, 4.3548134424615803, 20.000000000092029, 4.4268776458581724,
    19.999999999935966, 4.533105214923884, 20.000000000036025, 4.5671504644045449,
    20.000000000053049, 4.6074573519897353, 20.000000000038245, 4.6466208422577644,
    19.999999999962512, 4.7565091774563903, 20.000000000042046, 4.9621801308041178,
    19.999999999974772, 5.5202279186183603, 19.999999999995044, 5.7472782762714054,
    19.999999999927166, 5.7854446000580264, 20.000000000087962, 6.5291025420614544,
    20.000000000006921, 6.7896095337093243, 20.000000000042789, 6.8339733296107408,
    19.999999999945913, 6.9609323100590936, 20.000000000093273, 7.0863384216367598,
    20.000000000025619, 7.0889492740507158, 20.00000000001798, 7.2787024184396589,
    20.000000000035804, 7.5137620824248694, 19.999999999921034, 8.2597573830108306,
    19.999999999911129, 8.2803510485842384, 20.000000000002615, 8.4424852726394448,
    20.00000000004302, 8.4876097099836727, 20.000000000083503, 8.6779923788180131,
    20.000000000033285, 8.7920724354213693, 19.999999999940869, 9.0035394384193363,
    19.999999999935884, 9.3201038340401681, 20.000000000083581, 9.436833944365782,
    20.000000000078298, 9.6124420904443433, 19.999999999981984, 9.8263784729648282,
    19.999999999933941, 9.8914993804659126, 20.000000000087105, 10.033430303683886,
    19.99999999992361, 10.237263977813912, 19.999999999983668, 10.307120580519674,
    20.000000000077801, 10.316806499136552, 20.000000000036241, 10.352153776011713,
    20.000000000014005, 10.482413290096176, 20.000000000026844, 10.64625001419931,
    19.999999999914845, 10.719813723079085, 20.000000000032454, 10.739564689188317,
    19.99999999996767, 10.984948316362535, 19.999999999943487, 11.001734127047587,
    19.999999999986034, 11.434486266707784, 20.000000000024144, 11.666832607841473,
    19.999999999934765, 11.729583074567763, 20.000000000000242, 11.977348629752807,
    20, 12.000000000006212, 19.510108146864006, 11.999999999936351,
    19.396419026698055, 12.00000000001601, 19.047526255565135, 12.000000000014092,
    18.736302085677519, 12.000000000025999, 18.007255196310016, 11.999999999955541,
    17.19316080112603, 12.000000000018163, 16.810786338967866, 12.00000000000631,
    16.770562798450978, 11.999999999952488, 16.52716918445822, 11.999999999931299,
    16.487192957324922, 12.000000000090594, 16.464467559739909, 11.9999999999169,
    16.434723079530254, 11.999999999973106, 16.260988427965454, 12.00000000003361,
    16.196009792297467, 12.000000000089091, 16.161562406553397, 11.999999999930161,
    15.570919435758277, 12.000000000090909, 15.375360747036769, 12.000000000036374,
    14.790728581577106, 11.999999999997295, 14.429197461662152, 11.999999999975334,
    13.575961202653994, 11.99999999991806, 13.303149617111242, 11.999999999959378,
    13.224999754140381, 12.000000000079106, 13.200156824747202, 11.99999999991616,
    8.4107233728126012, 11.99999999991616, 13.200156824747202, 11.99999999991616,
    13.1684049100203, 11.999999999905299, 12.428971669650366, 12.000000000058675,
    12.854352963893191, 12.000000000058675, 12.428971669650366, 12.000000000058675,
    12.339931022018634, 12.000000000022037, 12.112046248693034, 11.99999999990489,
    11.956942413585733, 11.999999999986931, 11.897775218303217, 12.000000000028692,
    11.814228974080462, 11.999999999905326, 11.567743459828757, 12.000000000089008,
    10.156585498568228, 12.00000000006886, 9.9700110542720033, 12.000000000029559,
    9.6383331806771153, 11.999999999962608, 9.5842802729093997, 11.999999999968253,
    9.5788011454383124, 12.000000000094607, 9.4157057754343487, 11.99999999992399,
    9.3221313631230789, 12.000000000015991, 8.7740301490852364, 12.000000000073037,
    8.6796243442948136, 11.999999999986104, 8.6446245659798322, 12.00000000001576,
    8.5390437809169768, 12.000000000074031, 8.2205102851546172, 11.999999999937339,
    7.8431638092479936, 11.999999999975721, 7.5679780836652952, 11.999999999917678,
    7.5226330715307022, 12.000000000054222, 5.0224274978051717, 12.000000000054222,
    7.5226330715307022, 12.000000000054222, 7.1602731061836309, 11.999999999926905,
    6.8554350256261039, 11.999999999991237, 6.60397351527266, 11.999999999937009,
    6.410040991450332, 11.999999999964711, 6.1933762876716596, 12.000000000086011,
    5.6708564443159091, 11.999999999997964, 5.5143197343958761, 11.999999999917961,
    4.7488783969465231, 11.999999999989898, 4.3601664729627885, 11.999999999900259,
    4.2829493082492309, 11.999999999938671, 4.1236742319140429, 12.00000000002327,
    3.5605394722159929, 12.000000000002595, 2.6858504761741884, 11.999999999955211,
    1.6325475969480863, 12.00000000008162, 1.6132843936282555, 11.999999999919869,
    1.5014831313950125, 12.000000000083428, 0.59708568031308218, 12.000000000063423,
    5.589856665357322e-11, 12, -8.2487705309895505e-11, 11.770215475541026,
    -9.1262805688933323e-11, 11.501114128452199, -3.9295824692165261e-11, 11.278248045696724,
    -8.5060545097176092e-11, 11.235473504221744, -8.684581625465133e-11, 11.20468352368956,
    -2.9899246254523577e-11, 11.144166064132099, 3.9416849192247788e-11, 10.954272910386008,
    5.6093421922274925e-11, 10.91955821395582, 1.4186911722214351e-11, 10.411332135143887,
    5.2780644798157218e-11, 10.407778489455154, 1.2689791822890246e-11, 10.225482017557685,
    9.7632090365756411e-11, 10.061406742145202, 8.2899864274440903e-11, 9.7150583705639235,
    2.4400363563777364e-11, 8.9596478441714673, 8.1511047346930575e-11, 8.5397308066916171,
    -9.6011290136298086e-11, 8.4746999485058421, -7.9210294444942551e-12, 8.3411730475238066,
    -5.0684655036801736e-11, 8.1444194865311506, 9.7391145744778852e-11, 7.890767917599832,
    5.7079452980096095e-11, 7.8415347119788033, 2.0038428962831383e-11, 7.6350756047852943,
    9.8048489218242932e-12, 7.3578003300702104, -6.2219555263869634e-11, 7.0039283973455335,
    -8.2819062022357858e-11, 6.8908666513336501, 7.7173486807680605e-11, 6.1582681343826193,
    3.8630498284540208e-11, 5.9210218436665256, -8.0948540533766543e-11, 5.5445383678531037,
    -6.9478796542855066e-11, 5.4735689529486828, 1.4855175051516628e-11, 5.472511808392488,
    3.9587189243121619e-11, 5.4291230899065166, 8.6116980228175895e-11, 5.3146797898397811,
    4.4728738657940395e-11, 5.0003190464540594, -9.6411038778746497e-12, 4.4610842016850185,
    -6.0362485155152166e-11, 4.3722591670014648, 9.6039727613396536e-11, 4.1602625214484332,
    2.2505045904838136e-11, 3.8224600534794266, 7.6836083605390016e-11, 3.751399660854716,
    -5.9630009503684496e-11, 3.7107256768430403, 3.8400967806481555e-11, 3.291008194922048,
    7.9313884841257845e-11, 2.9058774390943096, -2.6828518126724183e-11, 2.8163118295371081,
    -5.8935140823066104e-11, 2.6907522087479432, 9.9830050558989383e-11, 2.6389067427968698,
    1.2956096329117118e-11, 2.2253358242635173, 8.3183813571837274e-11, 1.9876751954861316,
    3.9063457602372261e-11, 1.8336043232846269, 4.0347980333004618e-11, 1.5672819460870748,
    7.6123961365074726e-11, 1.5347614916254457, 4.1780943424911157e-11, 1.0958936641777441,
    4.9355679967862067e-11, 0.86231730304977106, -6.3556657788756381e-11, 0.8439378836643634,
    6.1985252550699599e-11, 0.74433550993893327, -2.5563803260478365e-11, 0.72710039372686097,
    2.1047876148139824e-11, 0.16510733507288933, -7.493698290340204e-11, 0.011783833724347659,
};

}  // namespace

// The chains as they were handed over, each by value, on every option, loop mode and side the fault showed on.
TEST(LineWorkOffsets, DigitisedChainsAreAnswered) {
  std::vector<double> rectangle(std::begin(kRectangle), std::end(kRectangle));
  // An outward spiral of left turns about 1 apart, each leg turning 0.06 radian from the last and a little longer.
  std::vector<double> spiral{0, 0};
  for (int i = 0; i < 300; ++i) {
    const double l = 0.1 + 5.73e-4 * i, h = 0.06 * i;
    spiral.insert(spiral.end(), {spiral[2 * i] + l * std::cos(h), spiral[2 * i + 1] + l * std::sin(h)});
  }
  // Motifs along a line, each running on, back 0.95 leaning by a rounding, on again and kinking: a loop in the
  // offset at every motif, the parts of one piece between them joined again one after another.
  std::vector<double> motifs;
  for (int i = 0; i < 150; ++i) {
    const double x0 = 6.0 * i;
    motifs.insert(motifs.end(), {x0, 0, x0 + 4, 0, x0 + 3.05, -1e-9 * (i % 3), x0 + 4.2, 0, x0 + 5, i % 2 ? 0.3 : -0.3});
  }
  const struct {
    const char *what;
    Line l;
    std::vector<BSboolean> sides;
    double d = 1.0;
    std::vector<std::int16_t> options = {0, 1, 2};
    line_work::Knots knots = line_work::Knots::uniform;  // of the polyline
  } rows[] = {
      {"corner with jitter, inner side", {{0, 0, 0, 10, 0.0001, 10, 0, 9.9995, -10, 8.5}}, {BSFALSE}},
      {"spike 0.1, inner side", {{0, 0, 0, 10, 0.1, 10, 0, 9.5, -10, 8.5}}, {BSFALSE}},
      {"run doubling back", {{0, 0, 7, 0, 5, 0, 12, 0}}, {BSTRUE, BSFALSE}},
      {"run doubling back twice", {{0, 0, 3, 0, 6, 0, 4, 0, 9, 0, 12, 0}}, {BSTRUE, BSFALSE}},
      {"run doubling back before a turn",
       {{-4.648235, 2.431636, -5.5403343, 2.8983206, -5.4727034, 2.86294078, -9, 22}},
       {BSTRUE, BSFALSE}},
      {"rectangle with three spikes", {rectangle, true}, {BSFALSE}},
      // A spike's tip poking into the band about a closed outline: the band's edge on the other side runs round it.
      {"spike into a closed outline", {{0, 0, 20, 0, 20, 12, 8, 12, 8.2, 11.1, 8.1, 12, 0, 12}, true},
       {BSTRUE, BSFALSE},
       1.0,
       {1, 2}},
      {"spiral, between its turns", {spiral}, {BSTRUE}, 0.4},
      {"short leg back along the one before",
       {{3.2221303730412085, 10.978800172875056, -3.6586292647974141, 2.7368358997739612, -3.6586285645023766,
         2.7368367386117995, -8.4346562900268474, 11.667998199090247}},
       {BSTRUE, BSFALSE}},
      {"short leg back along the one before, far out",
       {{100006.86154813359, 70008.210307985122, 100000, 70000, 100000.00000064127, 70000.000000767322,
         100009.64581697203, 69997.362155564682}},
       {BSTRUE, BSFALSE}},
      {"jitter a hair long at a corner, in a component of its own",
       {{0, 0, 3.2221303730412085, 10.978800172875056, -3.6586292647974141, 2.7368358997739612, -3.6586288608623634,
         2.7368371976175436, -3.6586285645023766, 2.7368367386117995, -8.4346562900268474, 11.667998199090247},
        false,
        {0, 2, 4, 5}},
       {BSFALSE},
       1.0,
       {1, 2}},
      // A first leg of 1.4e-6 back along the next, which the one after runs back along: its offset lies at the
      // distance from the next leg within the roundings, and keeps clear 5e6 out by them alone, a sliver beside the
      // run round the spike.
      {"hair back along a spike", {{-3.497507865871456, -4.710359259793503, -3.4975089691839027, -4.710358398054369,
                                    -2.8890469644803822, -5.18558561071035, -3.5109090504687552, -4.6998925296156875}},
       {BSTRUE, BSFALSE}},
      {"hair back along a spike, far out",
       {{-1619962.4975078658, -4877035.7103592595, -1619962.4975089692, -4877035.710358398, -1619961.8890469645,
         -4877036.1855856106, -1619962.5109090505, -4877035.6998925293}},
       {BSTRUE, BSFALSE}},
      // A hair back along a line and on again, or a hair spike on it, 1.6e6 and 3e5 out: the round joins at its
      // corners meet the offset's line at a grazing angle, and what the roundings leave of them goes.
      {"hair back and on again along a line, far out",
       {{-1619963.7540736783, -4877034.728943389, -1619962.4975078658, -4877035.7103592595, -1619962.4975089692,
         -4877035.710358398, -1619961.8890469645, -4877036.185585611}},
       {BSTRUE, BSFALSE}},
      // Hairs back and on along a run, 9e6 out, the last leg a hair back: the far sides of the folds run on from the
      // chain's end the way its last hair does, within that hair's roundings, and go.
      {"hairs along a run ending on a hair back, far out",
       {{1902355.0941897293, -9037988.724532442, 1902355.2611034312, -9037988.48602733, 1902355.2228689885,
         -9037988.54066101, 1902353.6805390934, -9037990.744515821, 1902353.6805401908, -9037990.744514253,
         1902352.1758357466, -9037992.894605577, 1902352.1758377445, -9037992.894602723, 1902352.0695101938,
         -9037993.046535512, 1902352.0695355723, -9037993.046499249}},
       {BSFALSE},
       1.0,
       {0, 1, 2}},
      // Its last two legs at the origin, shrunk by value: a run ending on a hair 4.4e-5 back. The hair's offset stays
      // here, so the tip before it is joined round (or by the connecting line across that round) and the offset runs
      // on to the hair's.
      {"run ending on a hair back",
       {{0, 0, -1.611029997, -2.3020212594, -1.6110046185, -2.3019849956}},
       {BSTRUE, BSFALSE}},
      {"hair spike on a line, far out",
       {{288081.03830705164, 40747.80731518039, 288081.56684079615, 40748.19189316666, 288081.5668392333,
         40748.19189450125, 288081.5668402725, 40748.19189278564, 288082.06409150735, 40748.55370862154}},
       {BSTRUE, BSFALSE}},
      // Jitter folding a corner past a half turn, 3e5 out: the jitter's legs, a few thousandths long, keep their far
      // sides there as at the origin.
      {"jitter folding a corner, far out",
       {{293435, 94979, 293438.76924215403, 94968.560452968537, 293438.76833106368, 94968.562842097395,
         293438.76866308, 94968.562056811075, 293438.1871503712, 94977.364120452636}},
       {BSTRUE}},
      {"short leg back along the first, the next folding back past it",
       {{166948.4340494388, -64573.831592762785, 166945.57908942064, -64573.207171226779, 166945.57910274141,
         -64573.207174140131, 166949.63195950055, -64569.543532531563, 166951.14211734998, -64565.986207713002}},
       {BSTRUE},
       2.3572734055900031},
      {"mitre at a spike's tip reaching across the corner before it",
       {{5, -1, 19, -3, 13.31, 1.7, 13.31, 1.5, 13.3, 1.7, 10.5, 2.5, 7, 4}},
       {BSFALSE}},
      {"mitres at two spikes' tips meeting beyond the run between them",
       {{-5.9, 3.5, -5.92, 3.54, -5.887, 3.4743, -9, 18.7, -9.2, 18.7, -9, 18.8, -9, 22}},
       {BSFALSE}},
      // The far part of the chain comes back within the distance of its start or end, crossing none of the
      // offset: the run from the start begins, and the run to the end ends, where each keeps the distance.
      {"end coming back beside the start", {{0, 0, 5.5, 1.8, 7.1, -3.2, 2.1, -2.1, 0, -0.2}}, {BSTRUE, BSFALSE}},
      {"far leg passing by the start", {{0, 0, 0.75, 1.57, 0.93, -0.05, -2.35, -0.29, -6.2, 2.04}}, {BSTRUE, BSFALSE}},
      {"start repeated, far leg passing by it",
       {{0, 0, 0, 0, 2.48, -0.6, -0.35, -3.92, -2.01, 0.65, -0.48, -0.59, 0.92, 2.73, 2.47, 0.58}},
       {BSTRUE, BSFALSE}},
      {"leg hardly longer than the distance tolerance back along the next, a turn back past the angle tolerance",
       {{4.7150116388387042, -1.4510810314655069, 6.4403985771384962, -2.8026491692521134, 14.222712402040321,
         -4.3771489371558046, 14.222708962167294, -4.3771478785898159, 14.860334366256584, -4.5733819920108001,
         10.695242223387783, 2.4816694110741979, 10.699335758967887, 2.4803690430376339}},
       {BSTRUE, BSFALSE}},
      // A leg back along the one before, leaning off its line by a digitiser's rounding (1e-8 to 1e-10): the band
      // of the back leg takes the run's offset by no more than that lean.
      {"run doubling back, its back leg leaning by a rounding",
       {{1.2490393535268114, -4.7123871573631915, 2.0021437098756403, -7.5537061975661706, 1.7571959590496027,
         -6.6295650710670193, 1.9891646942484831, -7.5047388480709376, 1.9839386437899713, -7.4850219565071985,
         2.535435673589959, -7.858743371513893, 3.4896008941832304, -8.5053324864464201}},
       {BSTRUE}},
      {"spike doubling back to a hair off the leg before",
       {{-1.9860843745991588, -7.7375930452999455, -0.26484642270952463, -10.36877515749984, -0.8825580570846796,
         -9.4245060626999475, 18, -14}},
       {BSTRUE, BSFALSE}},
      {"run doubling back twice, leaning by a rounding",
       {{-8.5, 14, -8.5368536525638774, 18.727889976813458, -8.4931883384851972, 15.216434283996932,
         -8.5462176518049091, 19.48091944900807}},
       {BSTRUE, BSFALSE}},
      {"150 motifs doubling back, leaning by a rounding", {motifs, false, {}}, {BSTRUE}, 1.0, {1}},
      // A back leg turning away from the offset side onto a long leg, its start cut by the inner corner before it:
      // too short to reach the long leg's extension, it is joined by a connecting line, in a polyline as given apart.
      {"back leg cut short before a connecting line", {{0, 0, 2, -3.5, 1, -4, 10, -7}}, {BSTRUE}, 1.0, {2}},
      {"back leg cut short before a connecting line, mirrored", {{0, 0, 2, 3.5, 1, 4, 10, 7}}, {BSFALSE}, 1.0, {2}},
      {"back leg cut short before a connecting line, far out",
       {{1e6, 1e6, 1e6 + 2, 1e6 - 3.5, 1e6 + 1, 1e6 - 4, 1e6 + 10, 1e6 - 7}},
       {BSTRUE},
       1.0,
       {2}},
      // A hair of a spike's tip turning back along the long leg before it: its mitres reach tens of distances out,
      // on both sides of that leg, and would carry its offset across the chain.
      {"hair spike back along a long leg",
       {{9.5, -0.1, 6.8, 4.1, -1.6840429540901771, 3.7105843473133566, -1.6838457633155701, 3.7105853656703074,
         -1.683911412572872, 3.7105903689398092, -5, 15.2}},
       {BSTRUE}},
      // A leg shorter than the distance between two outer corners inside a polyline with chord-length knots: the
      // connecting line its offset puts at its own corner takes a span of next to no parameter, and is judged all
      // the same, so that the polyline is answered as the legs given apart, whose corner is mitred.
      {"short leg between outer corners inside a polyline, chord-length knots",
       {{8.0250646602731273, 0.86217836213879806, -0.21009565281752912, 8.8239903682172134, -0.3074024913338721,
         8.8560217508238352, -0.17227553545109434, 2.0627932470621682},
        false,
        {0, 1, 3}},
       {BSTRUE, BSFALSE},
       1.0,
       {0, 1, 2},
       line_work::Knots::chord},
      // A spike's tip inside the run, the leg after it running on past the tip before the chain turns away from the
      // offset side: the tip is no end of the run, and the mitre where it turns is the offset, not a square beyond
      // the tip.
      {"spike's tip inside a run that turns on past it",
       {{0, 0, 4, 0, 3.05, 0, 4.2, 0, 5, -0.3, 6, 0, 10, 0, 9.05, -1e-9, 10.2, 0, 11, 0.3}},
       {BSTRUE},
       1.0,
       {0}},
      // Jitter back along the leg before a corner, 5e6 out: the circle about the corner that the fold's outer side
      // runs round touches the jitter leg's far side where it starts, and the roundings cut it a little past there;
      // the offset goes on along the jitter leg all the same.
      {"jitter back before a corner, far out",
       {{-4061299.0, -2747500.0, -4061296.8296042266, -2747497.8885146137, -4061296.8302703383, -2747497.888986027,
         -4061296.8307453757, -2747497.889624789, -4061290.566591916, -2747498.607200706, -4061290.5815159,
         -2747498.5904408703, -4061290.589508828, -2747498.604575511, -4061291.7646334036, -2747489.5509724636}},
       {BSTRUE, BSFALSE}},
      // After a spike the chain comes back 5e-6 off the long leg's line, on its offset side: the spike's last vertex
      // dips into that leg's offset by as much, over a few thousandths, and the offset runs on across the notch.
      {"spike coming back a hair off the leg's line",
       {{0, 0, 2.1703957732141306, 2.1114853864609331, 8.433408083686496, 1.3927992939943388, 8.418484100129243,
         1.4095591298319667, 8.4104911723000981, 1.3954244888934959, 7.2353665964212919, 10.449027536282834}},
       {BSTRUE, BSFALSE}},
      // The chain before at a thousandth of the size, with the jitter shorter than the distance tolerance, which the
      // polyline leaves out: the notch is as shallow beside the distance, and the offset runs on across it too.
      {"jitter before a corner, a thousandth the size",
       {{0.0, 0.0, 0.0021703957732141306, 0.0021114853864609333, 0.0021697296618867004, 0.002111013973119649,
         0.002169254624174772, 0.0021103752112799287, 0.008433408083686497, 0.0013927992939943388,
         0.008418484100129244, 0.0014095591298319667, 0.008410491172300099, 0.001395424488893496,
         0.007235366596421292, 0.010449027536282834},
        false,
        {0, 2, 7}},
       {BSTRUE, BSFALSE},
       0.001},
  };
  for (const auto &r : rows) judge_all(r.what, r.l, r.sides, r.d, false, r.options, r.knots);
}

// A corner whose digitiser jitter or spike folds the chain back round its tip: on the corner's outer side the tip's
// far side faces the offset, which runs round it, whole.
TEST(LineWorkOffsets, FoldedCornersKeepTheirOuterCorner) {
  const struct {
    const char *what;
    Line l;
  } rows[] = {
      {"corner with jitter", {{0, 0, 0, 10, 0.0001, 10, 0, 9.9995, -10, 8.5}}},
      {"spike 1e-5", {{0, 0, 0, 10, 1e-5, 10, 0, 10 - 5e-5, -10, 8.5}}},
      {"spike 1e-3", {{0, 0, 0, 10, 1e-3, 10, 0, 10 - 5e-3, -10, 8.5}}},
      {"spike 1e-2", {{0, 0, 0, 10, 1e-2, 10, 0, 10 - 5e-2, -10, 8.5}}},
      // Landing back on the leg before, the spike closes a pocket that holds no ring at the distance: the offset runs
      // round it, along the return leg's far side, which faces out of the pocket as the corner's outer side does.
      {"spike 0.1", {{0, 0, 0, 10, 0.1, 10, 0, 9.5, -10, 8.5}}},
      {"spike 0.1, far out", {{3e6, 5e6, 3e6, 5e6 + 10, 3e6 + 0.1, 5e6 + 10, 3e6, 5e6 + 9.5, 3e6 - 10, 5e6 + 8.5}}},
      {"spike back along the run", {{17.7687, -14.4253, 18.4602235, -14.2293033, 18.5, -14.23, 18.4597301,
                                     -14.22944315, 20, -13.5}}},
  };
  for (const auto &r : rows) judge_all(r.what, r.l, {BSTRUE}, 1.0);
}

namespace {

using line_work::Knots;

// A chain and a point at the distance from it, nearer no leg than that, which the answer passes.
struct Passed {
  const char *what;
  Line l;
  BSboolean side;
  double x, y;
  Knots knots;          // of the polyline, besides uniform ones
  bool unmitred = false;  // passed with round and straight corners: a mitre may turn the corner beyond the point
};

// Every road into the chain, leg by leg and as a polyline with uniform and with the row's knots, each option and
// loop mode, judged by the plain rule and by the point it must pass.
void judge_passing(const Passed &r) {
  judge_all(r.what, r.l, {r.side}, 1.0);
  for (const int road : {0, 1, 2})
    for (const std::int16_t option : {0, 1, 2})
      for (const std::int16_t loop_mode : {1, 2}) {
        if (r.unmitred && option == 0) continue;
        const bool legs = road == 0;
        const Knots knots = road == 1 ? Knots::uniform : r.knots;
        SCOPED_TRACE(testing::Message() << r.what << (legs ? ", legs" : ", polyline") << ", knots " << int(knots)
                                        << ", option " << option << ", loop mode " << loop_mode);
        const Offset a(components(r.l, legs, knots), r.side, 1.0, option, loop_mode, r.l.closed);
        EXPECT_LE(a.exact_distance(r.x, r.y), BStoltab[bstol::offset_tol]);
      }
}

}  // namespace

// Where a chain's end leg is swallowed, or a spike's legs at a corner, the offset of the leg beside them runs on until
// it meets the end's disc or the corner's other neighbour, not only to where it crosses the swallowed leg's offset
// line, which runs on past that leg's end: a point of it that keeps the distance from every leg is answered.
TEST(LineWorkOffsets, ASwallowedLegLeavesItsNeighbourRunning) {
  const double h = std::sqrt(0.5);
  const Passed rows[] = {
      {"last leg", {{0, 0, 2, -2, 2, 0}}, BSFALSE, 1.5 * h, 0.5 * h, Knots::chord},
      {"first leg", {{3.2, 11, 3.2, 10.98, -8, 12}}, BSTRUE, 3.0418, 11.9985, Knots::chord},
      {"spike at a closed chain's corner",
       {{5.006926, 1.830278, 5.006923, 1.8302795, 5.01, 1.83, -1, 6, 4, -4}, true},
       BSFALSE,
       1.6446,
       2.9470,
       Knots::chord},
      {"jitter a hair long at a corner",
       {{0, 0, 3.2221303730412085, 10.978800172875056, -3.6586292647974141, 2.7368358997739612, -3.6586288608623634,
         2.7368371976175436, -3.6586285645023766, 2.7368367386117995, -8.4346562900268474, 11.667998199090247}},
       BSFALSE,
       -4.5404593316605473,
       2.2652685841379414,
       Knots::chord,
       true},
      {"jitter of 1e-5 at a corner",
       {{0, 0, 3.876713612793814, -10.665111330926413, 3.8767091288293098, -10.665105503690373, 3.8767090868177791,
         -10.665098879648575, -0.6899750498607351, -21.213492519142971}},
       BSFALSE,
       4.7944049184674826,
       -11.062405513480044,
       Knots::chord,
       true},
      // A spike's tip a hair deep, squared off or mitred out to the distance, would sweep away the offsets of the legs
      // about it: where they meet at the corner, and along the leg before.
      {"hair spike back along a corner",
       {{5.751, -10.037, 12.569, -5.709, 12.5686, -5.709, 12.569, -5.709, 14.029, -4.364}},
       BSFALSE,
       11.95738540378407,
       -4.912781423835544,
       Knots::chord},
      {"hair spike beside a run",
       {{18.819, -2.527, 13.3074, 1.652, 13.30733, 1.6518, 13.3073, 1.6519, 10.6952422, 2.482, 10.699, 2.48, 7.185,
         3.663}},
       BSFALSE,
       13.342166914021433,
       0.37069042148768938,
       Knots::chord},
      // A spike a few thousandths deep turning back by 179 degrees: mitred, its tip would run out 46 distances, through
      // the band of the leg after next.
      {"spike a hundredth of the distance deep before a corner",
       {{14.86, -4.573, 14.861, -4.57, 14.86, -4.5735, 19, -3, 16, 1}},
       BSFALSE,
       17.40236594905728,
       -2.5364879320763731,
       Knots::chord},
      // The first leg shorter than the gap at which ends meet, its corner joined by a connecting line: its offset
      // starts the run, no farther than the line.
      {"first leg a hair long", {{14.86, -4.573, 14.861, -4.572, 17.433, -5.365}}, BSFALSE, 14.152893218813766,
       -3.865893218813139, Knots::chord},
      // The first leg swallowed by a spike's back leg that passes by the chain's start: that leg's offset runs on from
      // the start's disc, not from where the first leg's line crosses the next.
      {"first leg swallowed, the back leg passing the start",
       {{-5.54, 2.898, -5.473, 2.863, -5.918, 3.54, -8.537, 18.728}},
       BSFALSE,
       -6.5311407314379775,
       2.652223596026735,
       Knots::chord},
      // A hair of a spike's tip before a corner: mitred, one side of its mitre would pass out of the corner's band
      // across the offset of the leg after next, walling off the corner's mitre.
      {"hair spike whose mitre would wall off the corner after it",
       {{-6.27, 2.65, -6.273, 2.649, -6.267, 2.6486, -6.5, 1.9, -6.2, -1.5, 6, -2}, true},
       BSTRUE,
       -7.491235304592375,
       1.7566346747962349,
       Knots::chord},
      // A spike doubling back along a closed outline's side at a polyline's own corners: the legs about it meet as
      // the legs given apart meet, and the outline's inner offset runs on past it.
      {"spike back along a side, inside a polyline",
       {{0, 0, 6.7, -1e-10, 11.8, -1.5433252322935908e-11, 16.243878, 0, 16.24387777, 5.6, 16.244, 5.57, 16.24387777,
         5.6, 16.243878, 18, 12.5, 18, 0, 18, 0, 5.8},
        true},
       BSFALSE,
       15.2438773018,
       17,
       Knots::chord},
      // A hair's legs swallowed by the legs about it, its tip standing off them by more than the offset tolerance:
      // the connecting line about the tip turns the corner those legs turn, through the tip's point at the distance.
      {"hair standing off a straight run", {{0, 0, 5, 0, 5.0004, 0.0015, 5.0003, 0, 10, 0}}, BSFALSE, 5.0004, 1.0015,
       Knots::chord, true},
      {"hair at a right-angled corner's tip", {{0, 0, 5, 0, 5.0012, -0.0012, 5.0001, 0.0001, 5, 5}}, BSTRUE, 6.0012,
       -0.0012, Knots::chord, true},
      // An overshoot at a corner's tip that comes back by a hair within the offset tolerance, turning by 170 degrees:
      // the chain is the one without it within the tolerance, and its tip is rounded with sharp corners too. Mitred,
      // the leg before would run on ten distances past the tip and come back along the hair's line, passing the
      // next leg's offset by where it starts.
      {"hair within the tolerance at a sharp corner's tip",
       {{0, 0, 10, 0, 9.9999957653266627, 7.4668716396780026e-07, 13.420197198583351, 9.396926954546247}},
       BSTRUE,
       11.144900472107972,
       0.22179617583304018,
       Knots::chord},
  };
  for (const auto &r : rows) judge_passing(r);
}

// A zig-zag: a leg folded back on at one end away from the offset side and at the other towards it, whose mitred
// piece lies wholly past one end, between neighbours that run nearly the same way. Its mitre is the corner between
// them: without it their own lines would cross far off and pass round one of their offsets, or cut an end leg's
// offset away. The point, where a neighbour's offset meets the mitre at the distance, is answered.
TEST(LineWorkOffsets, AZigZagsMiddleLegKeepsItsMitre) {
  const Passed rows[] = {
      {"after the first leg",
       {{0, 0, 1.5291822652576941, 2.9152829450273243, 0.55001296973602853, 3.2614413386513248,
         0.072978523929954353, 2.8388075592495081, 1.450941094773365, 5.7605268284504429, 2.2470069607942715,
         4.320339372567215}},
       BSFALSE,
       -0.70030874869751947,
       0.81769403923463457,
       Knots::chord},
      {"amid the chain",
       {{0, 0, 1.1078430437030371, -3.026870687897155, 2.5926799823252726, -3.9436294439870054, 1.022870090305622,
         -5.4897935767116781, 1.7673888290171202, -5.8188885318402646, -1.4299752042272997, -8.0213183310172109,
         -1.0694534392807757, -10.014959445178542, -1.8662325328032217, -13.042478622659612}},
       BSTRUE,
       -0.27321628625783984,
       -6.0102292619855895,
       Knots::chord},
      {"with a short leg after it",
       {{0, 0, -0.79151329018739813, -1.6121084748213446, -0.5221919093063232, -4.2285428514773749,
         -1.3248628654332792, -5.9465881667406375, -1.8470087511957649, -5.5380102830924356, -2.1287987804258504,
         -6.9599589054992519, -2.3721042477407792, -7.9702264635031366, -1.2203884807948708, -10.520037250538627}},
       BSFALSE,
       -1.1877873871975844,
       -7.3236141119687472,
       Knots::chord},
      {"before the last leg",
       {{0, 0, 0.46595593963728338, -0.54074821657326311, -2.1333250823304781, 0.55857896278101316,
         -1.6373940836834313, -2.4997743211057566, -3.0626569438613247, -4.327154055138088, -4.1279802810706885,
         -0.60442721464505667, -7.8425095365446325, 0.47836695876851132}},
       BSTRUE,
       -0.53002204461807401,
       0.9662455194223003,
       Knots::chord},
  };
  for (const auto &r : rows) judge_passing(r);
}

// A leg turned back on at both ends, away from the offset side and then towards it, whose mitred piece lies wholly
// past its start: its neighbours' offsets run parallel, so no mitre joins them, and the answer keeps the mitre
// about the leg, which passes round the next leg's offset where it already keeps the distance. Open.
TEST(LineWorkOffsets, DISABLED_ALegMitredPastItsStartLeavesItsNeighbourRunning) {
  judge_passing({"short legs before the end",
                 {{11, 2, 13, 6, 14, 7, 15.5, 9.5, 16, 10, 15, 10, 17, 12}},
                 BSTRUE,
                 16.899,
                 10.485,
                 Knots::chord});
}

// A zig-zag across a straight run encloses pockets, each with a ring of its own, more than a polyline of two
// components has room for: the offset falls apart (rc 47) and comes with the pieces that fit, each keeping the
// distance.
TEST(LineWorkOffsets, AnOffsetThatFallsApartComesWithItsPieces) {
  const Line l{{0, 0, 40, 0, 40, 5, 35, -5, 30, 5, 25, -5, 20, 5, 15, -5, 10, 5, 5, -5, 0, 5}};
  for (const BSboolean side : {BSTRUE, BSFALSE})
    for (const std::int16_t option : {0, 1, 2})
      for (const std::int16_t loop_mode : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "side " << int(side) << ", option " << option << ", loop mode "
                                        << loop_mode);
        const Offset poly(components(l, false), side, 1.0, option, loop_mode, l.closed);
        ASSERT_EQ(poly.rc, 47);
        EXPECT_EQ(plain_fault(l, poly, 1.0, true), "");
      }
}
