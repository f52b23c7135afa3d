/*
 * Builds every library reply from fixed tables and the ids alone: a subject id picks a catalogue
 * index, which picks its words in kTexts and its colour in kColours. Tag ids are subject*100 plus
 * a LocalTag, and entry ids are tag*10 plus the entry's 1-based number, so each lookup reverses
 * that arithmetic. entriesOfTag lists a leaf's hand-written entries first, then generated ones
 * whose kinds come from generatedKinds. An Image entry names a key that imageForKey turns back
 * into the same bar-chart PNG. No state is kept between calls.
 */
#include "server/knowledge_library.h"

#include <zlib.h>

#include <array>
#include <charconv>
#include <cstdint>

namespace devserver::library {

namespace {

struct EntryText {
  const char* question;
  const char* answer;
};

struct LeafText {
  const char* name;
  std::array<EntryText, 2> entries;
};

// The words of one subject's tree; the shape is fixed (see the header).
struct SubjectText {
  const char* name;
  const char* chapterA;
  const char* sectionA1;
  LeafText pointA1a;
  LeafText pointA1b;
  LeafText sectionA2;
  const char* chapterB;
  LeafText sectionB1;
};

// Catalogue order: 语文 数学 英语 物理 化学 生物 历史 地理 政治 其他.
constexpr std::array<SubjectText, 10> kTexts{{
    {"语文", "古诗文", "唐诗",
     {"李白", {{{"“举头望明月”的下一句是什么？", "低头思故乡。（李白《静夜思》）"},
                {"李白被后人称为什么？", "诗仙。"}}}},
     {"杜甫", {{{"杜甫被后人称为什么？", "诗圣，他的诗被称为“诗史”。"},
                {"“国破山河在”的下一句是什么？", "城春草木深。（杜甫《春望》）"}}}},
     {"文言虚词", {{{"“之”在“送孟浩然之广陵”中是什么意思？", "动词，到、往。"},
                    {"“而”表示转折时可译作什么？", "但是、却。"}}}},
     "现代文阅读",
     {"修辞手法", {{{"“白发三千丈”用了什么修辞手法？", "夸张。"},
                    {"比喻由哪三部分构成？", "本体、喻体和比喻词。"}}}}},
    {"数学", "代数", "方程",
     {"一元二次方程", {{{"一元二次方程 ax²+bx+c=0 的求根公式是什么？", "x = (−b ± √(b²−4ac)) / 2a，其中 a ≠ 0。"},
                        {"判别式 Δ=b²−4ac 小于 0 时方程有几个实数根？", "没有实数根。"}}}},
     {"二元一次方程组", {{{"解二元一次方程组的两种基本方法是什么？", "代入消元法和加减消元法。"},
                          {"方程组 x+y=5，x−y=1 的解是什么？", "x=3，y=2。"}}}},
     {"函数", {{{"一次函数 y=kx+b 中 k 表示什么？", "直线的斜率。"},
                {"二次函数 y=ax² 的图像开口方向由什么决定？", "由 a 的符号决定：a>0 向上，a<0 向下。"}}}},
     "几何",
     {"三角形", {{{"三角形内角和是多少度？", "180 度。"},
                  {"勾股定理的内容是什么？", "直角三角形两直角边的平方和等于斜边的平方：a²+b²=c²。"}}}}},
    {"英语", "语法", "时态",
     {"一般现在时", {{{"一般现在时第三人称单数的动词怎样变化？", "一般加 -s 或 -es，如 works、goes。"},
                      {"“He ___ (go) to school every day.” 应填什么？", "goes。"}}}},
     {"现在完成时", {{{"现在完成时的构成是什么？", "have/has + 过去分词。"},
                      {"for 与 since 在现在完成时中有什么区别？", "for 接一段时间，since 接时间起点。"}}}},
     {"冠词", {{{"university 前用 a 还是 an？", "a，因为它以辅音音素 /j/ 开头。"},
                {"hour 前用 a 还是 an？", "an，因为 h 不发音，以元音音素开头。"}}}},
     "词汇",
     {"常用短语", {{{"look forward to 后面接什么形式？", "名词或动名词，如 look forward to seeing you。"},
                    {"be good at 是什么意思？", "擅长。"}}}}},
    {"物理", "力学", "运动",
     {"匀速直线运动", {{{"匀速直线运动的速度公式是什么？", "v = s / t。"},
                        {"速度的国际单位是什么？", "米每秒（m/s）。"}}}},
     {"自由落体", {{{"自由落体运动的加速度约为多少？", "约 9.8 m/s²，常取 10 m/s²。"},
                    {"自由落体下落高度与时间的关系是什么？", "h = ½gt²。"}}}},
     {"牛顿定律", {{{"牛顿第二定律的表达式是什么？", "F = ma。"},
                    {"牛顿第三定律说的是什么？", "作用力与反作用力大小相等、方向相反、作用在同一条直线上。"}}}},
     "电学",
     {"欧姆定律", {{{"欧姆定律的表达式是什么？", "I = U / R。"},
                    {"串联电路中总电阻怎样计算？", "各电阻之和：R = R₁ + R₂ + …。"}}}}},
    {"化学", "物质结构", "原子",
     {"原子结构", {{{"原子由哪些粒子构成？", "原子核（质子和中子）和核外电子。"},
                    {"原子序数等于什么？", "核电荷数，也等于质子数。"}}}},
     {"元素周期表", {{{"元素周期表有几个周期？", "7 个周期。"},
                      {"同一主族元素从上到下金属性怎样变化？", "逐渐增强。"}}}},
     {"化学键", {{{"氯化钠中存在什么化学键？", "离子键。"},
                  {"水分子中存在什么化学键？", "极性共价键。"}}}},
     "化学反应",
     {"氧化还原反应", {{{"氧化还原反应的本质是什么？", "电子的转移（得失或偏移）。"},
                        {"还原剂在反应中化合价怎样变化？", "化合价升高，被氧化。"}}}}},
    {"生物", "细胞", "细胞结构",
     {"细胞膜", {{{"细胞膜的主要成分是什么？", "脂质（主要是磷脂）和蛋白质。"},
                  {"细胞膜的结构特点是什么？", "具有一定的流动性。"}}}},
     {"细胞器", {{{"细胞中进行有氧呼吸的主要场所是什么？", "线粒体。"},
                  {"光合作用在哪种细胞器中进行？", "叶绿体。"}}}},
     {"细胞分裂", {{{"有丝分裂分为哪几个时期？", "间期、前期、中期、后期、末期。"},
                    {"减数分裂后染色体数目怎样变化？", "减半。"}}}},
     "遗传",
     {"孟德尔定律", {{{"孟德尔的两大遗传定律是什么？", "分离定律和自由组合定律。"},
                      {"Aa 自交后代的性状分离比是多少？", "显性:隐性 = 3:1。"}}}}},
    {"历史", "中国古代史", "秦汉",
     {"秦朝", {{{"秦朝统一六国是在哪一年？", "公元前 221 年。"},
                {"秦始皇统一了哪些制度？", "文字、货币、度量衡，并推行郡县制。"}}}},
     {"汉朝", {{{"张骞出使西域开辟了什么？", "丝绸之路。"},
                {"汉武帝采纳了谁“罢黜百家，独尊儒术”的建议？", "董仲舒。"}}}},
     {"隋唐", {{{"隋朝开通的大运河以哪里为中心？", "洛阳。"},
                {"科举制创立于哪个朝代？", "隋朝。"}}}},
     "中国近代史",
     {"鸦片战争", {{{"鸦片战争爆发于哪一年？", "1840 年。"},
                    {"中国近代第一个不平等条约是什么？", "《南京条约》。"}}}}},
    {"地理", "自然地理", "地球运动",
     {"自转", {{{"地球自转的方向是什么？", "自西向东。"},
                {"地球自转一周约需多长时间？", "约 24 小时（一恒星日约 23 时 56 分）。"}}}},
     {"公转", {{{"地球公转的周期是多少？", "约一年（365 日 6 时 9 分 10 秒）。"},
                {"黄赤交角约为多少度？", "约 23°26′。"}}}},
     {"气候", {{{"我国东部季风区夏季盛行什么风？", "东南季风和西南季风。"},
                {"地中海气候的特点是什么？", "夏季炎热干燥，冬季温和多雨。"}}}},
     "中国地理",
     {"河流", {{{"我国最长的河流是哪一条？", "长江。"},
                {"黄河中游流经哪个高原，带来大量泥沙？", "黄土高原。"}}}}},
    {"政治", "经济生活", "货币",
     {"货币的职能", {{{"货币的两个基本职能是什么？", "价值尺度和流通手段。"},
                      {"纸币由谁发行？", "由国家（或某些地区）发行并强制使用。"}}}},
     {"价格", {{{"价值规律的基本内容是什么？", "商品的价值量由社会必要劳动时间决定，商品交换以价值为基础实行等价交换。"},
                {"供不应求时价格怎样变化？", "价格上涨。"}}}},
     {"消费", {{{"影响消费水平的主要因素是什么？", "收入和物价，其中收入是基础。"},
                {"恩格尔系数指什么？", "食品支出占家庭总支出的比重。"}}}},
     "政治生活",
     {"公民权利", {{{"我国公民最基本的民主权利是什么？", "选举权和被选举权。"},
                    {"公民参与政治生活的基本原则有哪些？", "坚持权利与义务统一、个人利益与国家利益相结合、在法律面前一律平等。"}}}}},
    {"其他", "学习方法", "记忆",
     {"遗忘曲线", {{{"遗忘曲线说明了什么？", "遗忘在学习之后立即开始，先快后慢，及时复习可以减缓遗忘。"},
                    {"复习的最佳时机是什么时候？", "在快要遗忘之前，间隔逐渐拉长。"}}}},
     {"联想记忆", {{{"什么是联想记忆法？", "把新知识与已熟悉的事物联系起来帮助记忆。"},
                    {"记忆宫殿属于哪类方法？", "位置联想记忆法。"}}}},
     {"时间管理", {{{"番茄工作法的一个番茄钟通常多长？", "25 分钟专注，之后休息 5 分钟。"},
                    {"制定学习计划时应遵循什么原则？", "目标具体、可衡量、可完成，并留出复习时间。"}}}},
     "考试技巧",
     {"答题策略", {{{"考试时遇到难题应怎么做？", "先做会做的题，难题做好标记，最后再回头处理。"},
                    {"交卷前应做什么？", "检查姓名、考号和答题卡填涂，再复查易错题。"}}}}},
}};

// Each pair is a phase name and the course id of its first subject, and subject i of the phase
// gets that course id plus i; e.g. the fourth subject (i=3) of phase "3" gets 15+3 = 18. The
// pair's position p gives subject ids p*10+1 to p*10+10.
constexpr std::array<std::pair<std::string_view, int>, 3> kPhases{{{"2", 5}, {"3", 15}, {"4", 395}}};
constexpr int kSubjectsPerPhase = 10;
constexpr const char* kLastEditTime = "1767225600";  // 2026-01-01 00:00 +08:00

// Local tag numbers inside one subject's tree.
enum LocalTag {
  // Values 1-14 are the last two digits of a tag id; the A and B leaves take their words from
  // kTexts, while the C tags are the same for every subject.
  kChapterA = 1, kSectionA1, kPointA1a, kPointA1b, kSectionA2, kChapterB, kSectionB1,
  kChapterC, kSectionC1, kPointC1a, kPointC1b, kSectionC2, kPointC2a, kPointC2b,
  kLastTag = kPointC2b
};

// The subjects' colours in catalogue order (the application's subject colours).
constexpr std::array<uint32_t, 10> kColours{0x23c2f5, 0x7ed321, 0x967eff, 0xfda411, 0xf6d45c,
                                            0xff888b, 0xe97eff, 0x50e3c2, 0xff5252, 0x1abc87};

// The kinds of generated practice entries.
enum class Kind { Formula, Chemical, Block, List, Image };

// The generated entries of a leaf, in order after its hand-written ones.
std::vector<Kind> generatedKinds(LocalTag leaf) {
  using enum Kind;
  // C points get six generated entries and no hand-written ones; every other leaf gets three after
  // its two hand-written ones. Entry numbers therefore stop at 6 or 5, which keeps tag*10+number
  // unique per tag.
  switch (leaf) {
    case kPointC1a: return {Formula, Formula, Chemical, Formula, Chemical, Formula};
    case kPointC1b: return {Formula, Chemical, Formula, Chemical, Formula, Chemical};
    case kPointC2a: return {List, Block, List, Block, List, Block};
    case kPointC2b: return {Image, Block, Image, List, Image, Image};
    default: return {Block, List, Image};
  }
}

// Non-null only for the four C points; kindOfEntry and entriesOfTag use the null to tell a leaf
// with hand-written entries from a fully generated one.
const char* generatedLeafName(LocalTag local) {
  switch (local) {
    case kPointC1a: return "基础";
    case kPointC1b: return "提高";
    case kPointC2a: return "清单";
    case kPointC2b: return "图示";
    default: return nullptr;
  }
}

// E.g. subject 13 and kPointA1a give 1303; local tags stay below 100, so the two parts never
// overlap.
int tagId(int subjectId, LocalTag local) { return subjectId * 100 + local; }

// The subject's catalogue index, from its id (1-30); -1 when unknown.
int catalogueIndex(int subjectId) {
  // Ids 1-30 cover three phases of ten, and the remainder maps every phase onto the same ten
  // texts; e.g. 13 gives index 2, the third subject.
  if (subjectId < 1 || subjectId > kSubjectsPerPhase * static_cast<int>(kPhases.size())) return -1;
  return (subjectId - 1) % kSubjectsPerPhase;
}

// Null for the C leaves and for tags with children, since neither has hand-written text.
const LeafText* leafText(const SubjectText& text, LocalTag local) {
  switch (local) {
    case kPointA1a: return &text.pointA1a;
    case kPointA1b: return &text.pointA1b;
    case kSectionA2: return &text.sectionA2;
    case kSectionB1: return &text.sectionB1;
    default: return nullptr;
  }
}

// The text with its markup characters escaped.
std::string escaped(std::string_view text) {
  std::string html;
  for (char c : text) {
    switch (c) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      default: html += c;
    }
  }
  return html;
}

// The text as one HTML paragraph, its markup characters escaped.
std::string paragraph(std::string_view text) { return "<p>" + escaped(text) + "</p>"; }

// The subject's eight hand-written questions, in tree order, as one pool.
const EntryText& handEntry(const SubjectText& text, int i) {
  // Wraps any non-negative i onto the eight questions: k/2 picks the leaf and k%2 its entry. E.g.
  // i=13 gives k=5, the second question of sectionA2.
  const LeafText* leaves[] = {&text.pointA1a, &text.pointA1b, &text.sectionA2, &text.sectionB1};
  const int k = i % 8;
  return leaves[k / 2]->entries[static_cast<std::size_t>(k % 2)];
}

std::string hexColour(uint32_t rgb) {
  static const char* digits = "0123456789abcdef";
  std::string text = "#";
  // Six hex digits, highest nibble first, so 0x7ed321 becomes "#7ed321"; bits above the lowest 24
  // are ignored.
  for (int shift = 20; shift >= 0; shift -= 4) text += digits[(rgb >> shift) & 0xf];
  return text;
}

std::string imageKey(int tag, int number) {
  // E.g. tag 303 and number 5 give "library/303-5.png"; imageForKey accepts exactly this spelling
  // back.
  return std::string(kImageKeyPrefix) + std::to_string(tag) + "-" + std::to_string(number) + ".png";
}

struct Molecule {
  const char* name;
  const char* formula;
};
constexpr std::array<Molecule, 6> kMolecules{{{"水", "H<sub>2</sub>O"},
                                              {"二氧化碳", "CO<sub>2</sub>"},
                                              {"硫酸", "H<sub>2</sub>SO<sub>4</sub>"},
                                              {"氨气", "NH<sub>3</sub>"},
                                              {"硫酸根离子", "SO<sub>4</sub><sup>2−</sup>"},
                                              {"铵根离子", "NH<sub>4</sub><sup>+</sup>"}}};

// One generated entry: the `number`-th entry of leaf `tag` (named `leaf`) of the subject `index`.
Entry generatedEntry(Kind kind, int tag, int number, std::string_view leaf, int index, std::string_view imageBaseUrl) {
  const SubjectText& text = kTexts[static_cast<std::size_t>(index)];
  const std::string head = "<p>【" + std::string(text.name) + " · " + escaped(leaf) + " " + std::to_string(number) + "】";
  // The question and answer reused by Block, List and Image entries are chosen by tag+number, so
  // the same entry always gets the same text.
  const EntryText& hand = handEntry(text, tag + number);
  // The subtitle is the leaf's name; title and content are filled per kind below, and img only for
  // Image.
  Entry entry{tag * 10 + number, tag, "", std::string(leaf), "", "", kLastEditTime};
  switch (kind) {
    case Kind::Formula: {
      // Base a runs 2-8 and exponent b runs 2-5, so the largest power, 8^5 = 32768, fits an int.
      // E.g. tag 110, number 1: a = 2+111%7 = 8, b = 2+(36+1)%4 = 3, giving 8^3 = 512 and log base
      // 8 of 512 = 3.
      const int a = 2 + (tag + number) % 7;
      const int b = 2 + (tag / 3 + number) % 4;
      int power = 1;
      for (int i = 0; i < b; ++i) power *= a;
      const std::string as = std::to_string(a), bs = std::to_string(b), ps = std::to_string(power);
      entry.title = head + "计算 " + as + "<sup>" + bs + "</sup>，并写出 log<sub>" + as + "</sub>" + ps + " 的值。</p>";
      entry.content = "<p>" + as + "<sup>" + bs + "</sup> = " + ps + "</p><p>log<sub>" + as + "</sub>" + ps + " = " +
                      bs + "</p>";
      break;
    }
    case Kind::Chemical: {
      // Cycles through the six molecules by tag+number; the formulas already hold markup, so they
      // are not escaped.
      const Molecule& m = kMolecules[static_cast<std::size_t>((tag + number) % kMolecules.size())];
      entry.title = head + m.name + "的化学式是什么？</p>";
      entry.content = "<p>" + std::string(m.formula) + "</p>";
      break;
    }
    case Kind::Block:
      entry.title = head + escaped(hand.question) + "</p>";
      entry.content = "<div style=\"background-color:#fff4e5;border-left:4px solid " +
                      hexColour(kColours[static_cast<std::size_t>(index)]) +
                      ";padding:6px 10px\"><p><span style=\"color:#d0021b\"><b>要点</b></span> " +
                      escaped(hand.answer) +
                      "</p></div><p style=\"color:#4a90e2\">提示：结合课本例题再复习一遍。</p>";
      break;
    case Kind::List: {
      entry.title = head + "「" + escaped(leaf) + "」要记住哪几点？</p>";
      entry.content = "<ol>";
      // The three answers are consecutive in the pool of eight, starting at this entry's own, so
      // the list wraps from the last question back to the first.
      for (int i = 0; i < 3; ++i) entry.content += "<li>" + escaped(handEntry(text, tag + number + i).answer) + "</li>";
      entry.content += "</ol><ul><li>易错：" + escaped(hand.question) + "</li></ul>";
      break;
    }
    case Kind::Image:
      // The key is kept on the entry and also appended to the base URL for the inline picture,
      // whose 240 by 160 size matches what chartImage draws.
      entry.img = imageKey(tag, number);
      entry.title = head + "看图回答：" + escaped(hand.question) + "</p>";
      entry.content = "<p><img src=\"" + std::string(imageBaseUrl) + entry.img +
                      "\" width=\"240\" height=\"160\"></p>" + paragraph(hand.answer);
      break;
  }
  return entry;
}

// The kind of the `number`-th entry of the tag, when it is generated.
std::optional<Kind> kindOfEntry(LocalTag local, int number) {
  // A C leaf numbers its generated entries from 1, any other leaf from 3, after its two
  // hand-written ones. E.g. on sectionA2, number 5 gives g=2 (Image), while number 2 gives no
  // kind.
  const int handCount = generatedLeafName(local) ? 0 : 2;
  const auto kinds = generatedKinds(local);
  const int g = number - handCount - 1;
  if (g < 0 || g >= static_cast<int>(kinds.size())) return std::nullopt;
  return kinds[static_cast<std::size_t>(g)];
}

// The eight tags without children; only the first four have a LeafText.
bool isLeaf(LocalTag local) {
  switch (local) {
    case kPointA1a: case kPointA1b: case kSectionA2: case kSectionB1:
    case kPointC1a: case kPointC1b: case kPointC2a: case kPointC2b:
      return true;
    default:
      return false;
  }
}

// PNG of an RGB picture (8 bits a channel, no interlace), rows given top to bottom.
std::string encodePng(int width, int height, const std::vector<uint8_t>& rgb) {
  // PNG stores its integers big-endian, highest byte first.
  auto be32 = [](std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
  };
  // Each chunk is its length, its type, its data, then a CRC-32 over the type and data only.
  auto chunk = [&be32](std::string& out, const char* type, const std::string& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  };
  std::string raw;
  // Each row becomes its filter byte plus width*3 bytes, e.g. 1 + 720 = 721 bytes for a 240-pixel
  // row; rgb must hold width*height*3 bytes.
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // filter: none
    raw.append(reinterpret_cast<const char*>(rgb.data()) + y * stride, stride);
  }
  // compressBound leaves room for the worst case, and size is then shrunk to what compress2 wrote.
  // A failed compression yields an empty string instead of an image.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  packed.resize(size);
  std::string header;
  be32(header, static_cast<uint32_t>(width));
  be32(header, static_cast<uint32_t>(height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, no interlace
  // The fixed PNG signature, followed by the header chunk, the single data chunk and the empty
  // chunk that ends the file.
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  return png;
}

// A bar chart in the subject's colour on a light tint of it; the bars' heights follow the ids.
std::string chartImage(int tag, int number, uint32_t colour) {
  constexpr int kWidth = 240, kHeight = 160, kBars = 5;
  std::vector<uint8_t> rgb(static_cast<std::size_t>(kWidth * kHeight * 3));
  auto channel = [colour](int i) { return static_cast<int>((colour >> (16 - 8 * i)) & 0xff); };
  // The seed depends only on tag and number, so the same key always draws the same bars.
  uint32_t seed = static_cast<uint32_t>(tag) * 2654435761u + static_cast<uint32_t>(number) * 40503u;
  int heights[kBars];
  for (int& h : heights) {
    seed = seed * 1103515245u + 12345u;
    // Heights run 30-129 pixels, so a bar rising from the baseline at y=140 tops out no higher
    // than y=11.
    h = 30 + static_cast<int>((seed >> 16) % 100);
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Bars start at x=20, one every 42 pixels, 30 wide. For x<20 the division truncates toward
      // zero to bar 0, so the x >= 20 test must come first. bar < kBars is tested before
      // heights[bar] is read, because x up to 239 gives bar 5.
      const int bar = (x - 20) / 42, inBar = (x - 20) % 42;
      const bool filled = x >= 20 && bar < kBars && inBar < 30 && y >= 140 - heights[bar] && y < 140;
      const bool axis = (y == 140 && x >= 10 && x < 230) || (x == 10 && y >= 10 && y <= 140);
      for (int c = 0; c < 3; ++c) {
        // A light tint a sixth of the way from white to the colour: channel 0x23 (35) gives 255 -
        // 220/6 = 219.
        const int tint = 255 - (255 - channel(c)) / 6;
        // Axes are drawn over bars, and bars over the background.
        const int value = axis ? 60 : filled ? channel(c) : tint;
        rgb[static_cast<std::size_t>((y * kWidth + x) * 3 + c)] = static_cast<uint8_t>(value);
      }
    }
  }
  return encodePng(kWidth, kHeight, rgb);
}

std::optional<int> parseInt(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects empty text and trailing characters; from_chars also refuses a leading '+' or space but
  // accepts '-'.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

// An unknown phase matches no pair and gives an empty list; phase "3" is pair 1, giving ids 11-20
// and course ids 15-24.
std::vector<Subject> subjectsOfPhase(std::string_view phase) {
  std::vector<Subject> subjects;
  for (std::size_t p = 0; p < kPhases.size(); ++p) {
    if (kPhases[p].first != phase) continue;
    for (int i = 0; i < kSubjectsPerPhase; ++i) {
      const int id = static_cast<int>(p) * kSubjectsPerPhase + i + 1;
      subjects.push_back({id, kTexts[static_cast<std::size_t>(i)].name, kPhases[p].second + i});
    }
  }
  return subjects;
}

std::optional<std::vector<Tag>> tagsOfSubject(int subjectId) {
  const int index = catalogueIndex(subjectId);
  if (index < 0) return std::nullopt;
  const SubjectText& t = kTexts[static_cast<std::size_t>(index)];
  auto id = [subjectId](LocalTag local) { return tagId(subjectId, local); };
  // Each parent is listed before its children, and chapters take the subject id as parent; the C
  // branch carries the same names in every subject.
  return std::vector<Tag>{
      {id(kChapterA), 3, subjectId, t.chapterA},
      {id(kSectionA1), 4, id(kChapterA), t.sectionA1},
      {id(kPointA1a), 5, id(kSectionA1), t.pointA1a.name},
      {id(kPointA1b), 5, id(kSectionA1), t.pointA1b.name},
      {id(kSectionA2), 4, id(kChapterA), t.sectionA2.name},
      {id(kChapterB), 3, subjectId, t.chapterB},
      {id(kSectionB1), 4, id(kChapterB), t.sectionB1.name},
      {id(kChapterC), 3, subjectId, "综合练习"},
      {id(kSectionC1), 4, id(kChapterC), "公式与计算"},
      {id(kPointC1a), 5, id(kSectionC1), generatedLeafName(kPointC1a)},
      {id(kPointC1b), 5, id(kSectionC1), generatedLeafName(kPointC1b)},
      {id(kSectionC2), 4, id(kChapterC), "要点归纳"},
      {id(kPointC2a), 5, id(kSectionC2), generatedLeafName(kPointC2a)},
      {id(kPointC2b), 5, id(kSectionC2), generatedLeafName(kPointC2b)},
  };
}

std::optional<std::vector<Entry>> entriesOfTag(int tagIdValue, std::string_view imageBaseUrl) {
  // Splits the id back into subject and local tag, e.g. 1303 gives subject 13 and local 3; an
  // unknown subject or a local value outside 1-14 gives none.
  const int subjectId = tagIdValue / 100;
  const int local = tagIdValue % 100;
  const int index = catalogueIndex(subjectId);
  if (index < 0 || local < kChapterA || local > kLastTag) return std::nullopt;
  const auto tag = static_cast<LocalTag>(local);
  std::vector<Entry> entries;
  // A known tag with children gives an empty list, not none.
  if (!isLeaf(tag)) return entries;
  const LeafText* leaf = leafText(kTexts[static_cast<std::size_t>(index)], tag);
  // A C leaf has no LeafText, so its name comes from generatedLeafName; a non-null leaf also
  // supplies the hand-written entries.
  const std::string_view leafName = leaf ? leaf->name : generatedLeafName(tag);
  if (leaf) {
    for (std::size_t i = 0; i < leaf->entries.size(); ++i) {
      // Hand-written entries take numbers 1 and 2, e.g. ids 13031 and 13032 for tag 1303, with
      // question and answer each wrapped as one paragraph.
      entries.push_back({tagIdValue * 10 + static_cast<int>(i) + 1, tagIdValue, paragraph(leaf->entries[i].question),
                         leaf->name, paragraph(leaf->entries[i].answer), "", kLastEditTime});
    }
  }
  for (Kind kind : generatedKinds(tag)) {
    // Numbers continue after the hand-written entries, so generated ones start at 3 on an A or B
    // leaf and at 1 on a C leaf.
    const int number = static_cast<int>(entries.size()) + 1;
    entries.push_back(generatedEntry(kind, tagIdValue, number, leafName, index, imageBaseUrl));
  }
  return entries;
}

std::optional<std::string> imageForKey(std::string_view key) {
  if (!key.starts_with(kImageKeyPrefix) || !key.ends_with(".png")) return std::nullopt;
  // Strips the prefix and the four-character ".png" suffix, so "library/303-5.png" leaves "303-5".
  const std::string_view name = key.substr(kImageKeyPrefix.size(), key.size() - kImageKeyPrefix.size() - 4);
  const auto dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto tag = parseInt(name.substr(0, dash));
  const auto number = parseInt(name.substr(dash + 1));
  // A negative number passes here, but kindOfEntry then finds no kind for it.
  if (!tag || !number || *tag <= 0) return std::nullopt;
  const int index = catalogueIndex(*tag / 100);
  const int local = *tag % 100;
  // Only keys that name an existing leaf of a known subject go on.
  if (index < 0 || local < kChapterA || local > kLastTag || !isLeaf(static_cast<LocalTag>(local))) return std::nullopt;
  // The number must be an Image entry of that leaf: 5 on an A or B leaf, or 1, 3, 5 or 6 on point
  // C2b.
  if (kindOfEntry(static_cast<LocalTag>(local), *number) != Kind::Image) return std::nullopt;
  if (imageKey(*tag, *number) != key) return std::nullopt;  // one spelling per image ("07" is not "7")
  // The image is drawn fresh on every call from the tag, the number and the subject's colour.
  return chartImage(*tag, *number, kColours[static_cast<std::size_t>(index)]);
}

}  // namespace devserver::library
