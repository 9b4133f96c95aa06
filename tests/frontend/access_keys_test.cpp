// The katakana access keys of the captions: which typed texts select an item, and which
// Alt chords open a menu.
#include "access_keys.hpp"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <ostream>

using namespace wkaprone;

namespace {

struct TypedCase {
    const char16_t* caption;
    const char16_t* typed;
    bool selects;
};

QString Text(const char16_t* text) {
    return QString::fromUtf16(text);
}

void PrintTo(const TypedCase& c, std::ostream* out) {
    *out << Text(c.caption).toStdString() << " typed [" << Text(c.typed).toStdString() << ']';
}

class KanaTypedTest : public testing::TestWithParam<TypedCase> {};

TEST_P(KanaTypedTest, SelectsOnlyItsOwnKana) {
    const TypedCase& c = GetParam();
    EXPECT_EQ(Kana_Matches(Kana_AccessKey(Text(c.caption)), Text(c.typed)), c.selects);
}

// The keyboard may type the key half-width or full-width, and voiced where the input
// composes it; another key's kana, the Latin letter and nothing at all select nothing.
const TypedCase kTypedCases[] = {
    {u"ﾌｧｲﾙ(&F&ﾊ)", u"ﾊ", true},         {u"ﾌｧｲﾙ(&F&ﾊ)", u"ハ", true},
    {u"ﾌｧｲﾙ(&F&ﾊ)", u"バ", true},        {u"ﾌｧｲﾙ(&F&ﾊ)", u"パ", true},
    {u"ﾌｧｲﾙ(&F&ﾊ)", u"ﾊﾞ", true},        {u"ﾌｧｲﾙ(&F&ﾊ)", u"ﾊﾟ", true},
    {u"ﾌｧｲﾙ(&F&ﾊ)", u"ﾋ", false},        {u"ﾌｧｲﾙ(&F&ﾊ)", u"ビ", false},
    {u"ﾌｧｲﾙ(&F&ﾊ)", u"f", false},        {u"ﾌｧｲﾙ(&F&ﾊ)", u"", false},
    {u"実行(&X&ｻ)", u"サ", true},        {u"実行(&X&ｻ)", u"ザ", true},
    {u"実行(&X&ｻ)", u"ｷ", false},        {u"終了(&Q&ﾀ)", u"タ", true},
    {u"終了(&Q&ﾀ)", u"ダ", true},        {u"検索(&S&ﾄ)", u"ト", true},
    {u"検索(&S&ﾄ)", u"ド", true},        {u"ＢＭＰ検索(&B&ｺ)", u"コ", true},
    {u"ＢＭＰ検索(&B&ｺ)", u"ゴ", true},  {u"MAG検索(&M&ﾓ)", u"モ", true},
    {u"MAG検索(&M&ﾓ)", u"ﾓ", true},      {u"MAGﾍｯﾀﾞ情報(&H&ｸ)", u"ク", true},
    {u"MAGﾍｯﾀﾞ情報(&H&ｸ)", u"グ", true}, {u"MAGﾍｯﾀﾞ情報(&H&ｸ)", u"ケ", false},
    {u"About ... (&A&ﾁ)", u"チ", true},  {u"About ... (&A&ﾁ)", u"ヂ", true},
    {u"About ... (&A&ﾁ)", u"ツ", false}, {u"選択(&S&ﾄ)", u"ト", true},
    {u"取消(&Q&ﾀ)", u"タ", true},        {u"実　行", u"", false},
};
INSTANTIATE_TEST_SUITE_P(Captions, KanaTypedTest, testing::ValuesIn(kTypedCases));

struct ChordCase {
    const char16_t* caption;
    const char16_t* forms;  // the characters whose Alt chords open the menu
};

void PrintTo(const ChordCase& c, std::ostream* out) {
    *out << Text(c.caption).toStdString() << " opened by [" << Text(c.forms).toStdString() << ']';
}

class KanaChordTest : public testing::TestWithParam<ChordCase> {};

TEST_P(KanaChordTest, AltWithEveryForm) {
    const ChordCase& c = GetParam();
    QList<QKeySequence> expected;
    for (const QChar form : Text(c.forms)) {
        expected.append(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(form.unicode()))));
    }
    const QList<QKeySequence> keys = Kana_Shortcuts(Text(c.caption));
    EXPECT_EQ(keys, expected) << QKeySequence::listToString(keys).toStdString();
}

const ChordCase kChordCases[] = {
    {u"ﾌｧｲﾙ(&F&ﾊ)", u"ﾊハバパ"}, {u"検索(&S&ﾄ)", u"ﾄトド"},       {u"ﾍﾙﾌﾟ(&H&ｸ)", u"ｸクグ"},
    {u"MAG検索(&M&ﾓ)", u"ﾓモ"},  {u"About ... (&A&ﾁ)", u"ﾁチヂ"}, {u"実　行", u""},
};
INSTANTIATE_TEST_SUITE_P(Captions, KanaChordTest, testing::ValuesIn(kChordCases));

}  // namespace

// A key press types a katakana by its text, or by its key code when it carries no text,
// alone, with Shift or with Alt; with Ctrl or Meta it is another key.
TEST(KanaKeyTyped, TextOrKeyAloneOrWithAlt) {
    struct Case {
        int key;
        const char16_t* text;
        Qt::KeyboardModifiers modifiers;
        bool typed;
    };
    const Case cases[] = {
        {0x30F3, u"ン", Qt::NoModifier, true},       {0x30F3, u"ﾝ", Qt::NoModifier, true},
        {0x30F3, u"", Qt::AltModifier, true},        {0x30F3, u"ン", Qt::AltModifier, true},
        {0x30F3, u"ン", Qt::KeypadModifier, true},   {0x30DF, u"ミ", Qt::NoModifier, false},
        {0x30F3, u"ン", Qt::ControlModifier, false}, {0x30F3, u"ン", Qt::ShiftModifier, true},
        {0x30F3, u"ン", Qt::MetaModifier, false},    {Qt::Key_Y, u"y", Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, Text(c.text));
        EXPECT_EQ(Kana_KeyTyped(QStringLiteral("ﾝ"), &event), c.typed)
            << std::hex << c.key << " [" << Text(c.text).toStdString() << "] " << c.modifiers;
    }
}
