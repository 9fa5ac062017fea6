/*
 * Checks the menus stored in the built program against tables of expected ids and labels, and then
 * walks them in the running program. Each test loads a menu resource into a holder, asserts that
 * the handle is there, and hands its popups to helpers that search or recurse through them. The
 * popup handles belong to the loaded menu, so they may be used only while the holder lives. The
 * tables are shared between tests, some of which pick entries by index, so their order matters as
 * well as their content. The last test alone starts the program, after checking both menus against
 * a command table built in the test's own process.
 */
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ProgramDriver.h"
#include "app/commands/CommandProcess.h"
#include "app/shell/MainWindow.h"

namespace {

using namespace e2e;

// Resource ids of the two menu bars: the first is the one shown without a document, the second the
// one shown while a document is open.
constexpr int kFrameMenu = 109;
constexpr int kDocumentMenu = 129;

// An expected command: its id and the exact label, including the mnemonic in brackets. Labels are
// compared as whole strings, so a changed mnemonic fails a test just as a changed word does.
struct Item {
    int id;
    const wchar_t* label;
};

// The frame menu test picks entries 0, 1, 2, 7, 8 and 9 from here by index, and entries 3 to 6 are
// the four commands it expects to be absent. Inserting or reordering rows means adjusting those
// indexes.
const Item kFile[] = {{32773, L"新規(&N)"},
                      {32776, L"開く(&O)"},
                      {32884, L"クリップボードから開く(&B)"},
                      {32808, L"保存(&S)"},
                      {32807, L"名前を付けて保存(&A)"},
                      {32886, L"クリップボードに保存(&D)"},
                      {32778, L"閉じる(&C)"},
                      {32931, L"環境設定(&E)"},
                      {32974, L"キーボード設定(&K)"},
                      {105, L"終了(&X)"}};
const Item kEdit[] = {{32830, L"元に戻す(&U)"}, {32831, L"やり直す(&R)"},       {33019, L"描き直す(&W)"},
                      {32832, L"切り取り(&T)"}, {32833, L"コピー(&C)"},         {32834, L"貼り付け(&P)"},
                      {32882, L"塗りつぶし(&F)"}, {32881, L"消去(&E)"},         {33090, L"キャンバス色の設定(&C)"},
                      {33089, L"グリッドの設定(&G)"}};
// The rotate, flip and scale commands of this popup are not listed here, as the test of the
// transforms compares them together with their order. A lookup by id does not mind such extra
// items.
const Item kLayer[] = {{32836, L"描画レイヤーを追加(&A)"},
                       {32895, L"テキストレイヤーを追加(&T)"},
                       {33023, L"パスレイヤーを追加(&H)"},
                       {33256, L"シーンレイヤーを追加"},
                       {33259, L"カメラレイヤーを追加"},
                       {33260, L"モデルレイヤーを追加"},
                       {32840, L"選択レイヤーを複製(&D)"},
                       {32775, L"選択レイヤーを削除(&L)"},
                       {32772, L"レイヤー名を変更(&N)"},
                       {32846, L"一番上に移動(&T)"},
                       {32847, L"上に移動(&U)"},
                       {32848, L"下に移動(&D)"},
                       {32849, L"一番下に移動(&B)"},
                       {32858, L"選択レイヤーを表示／非表示(&V)"},
                       {32864, L"選択レイヤー以外を表示／非表示(&I)"},
                       {32855, L"下のレイヤーと結合(&M)"},
                       {33002, L"同じグループのレイヤーと結合(&O)"},
                       {32866, L"表示されているレイヤーを結合(&E)"},
                       {32867, L"全てのレイヤーを結合(&G)"},
                       {32872, L"レイヤーにファイルを読み込む(&F)"},
                       {32889, L"レイヤーをファイルに保存(&S)"},
                       {32892, L"レイヤーをクリップボードに保存(&C)"},
                       {32893, L"レイヤーの画像をクリップボードに保存(&B)"}};
const Item kSelect[] = {{32814, L"全てを選択(&A)"},
                        {32818, L"選択範囲を反転(&R)"},
                        {32819, L"選択範囲をぼかす(&G)"},
                        {33012, L"選択範囲を縮小(&O)"},
                        {33014, L"選択範囲を拡大(&I)"},
                        {32817, L"選択を解除(&C)"},
                        {32874, L"レイヤーの不透明度で選択(&L)"},
                        {32877, L"選択範囲をレイヤー化(&M)"},
                        {33021, L"選択画像をタイリング(&T)"},
                        {33060, L"変形領域を初期化(&E)"},
                        {33058, L"ピボットを初期化(&P)"}};
// Unlike the other tables, this one must be complete: the path menu test compares its length with
// the number of different ids in the popup. The same label may stand under several ids, as
// 変更しない(&N) does under 33197, 33183 and 33190, so the id and the submenu tell such items apart.
const Item kPath[] = {{33040, L"制御点を挿入(&I)"},
                       {33028, L"制御点を削除(&D)"},
                       {33112, L"表示中のパスとの交点(&S)"},
                       {33250, L"対象にするパスを選択(&D)"},
                       {33207, L"交差するパスを選択(&K)"},
                       {33030, L"パスを分割(&S)"},
                       {33038, L"パスを接続(&J)"},
                       {33034, L"パスを開く(&O)"},
                       {33036, L"パスを閉じる(&L)"},
                       {33032, L"方向を逆転(&R)"},
                       {33127, L"ブラシを適用(&A)"},
                       {33132, L"ブラシに設定(&G)"},
                       {33137, L"太さを倍にする(&D)"},
                       {33138, L"太くする(&T)"},
                       {33139, L"細くする(&F)"},
                       {33140, L"太さを半分にする(&H)"},
                       {33128, L"描画色を適用(&D)"},
                       {33129, L"背景色を適用(&B)"},
                       {33130, L"描画色に設定(&R)"},
                       {33131, L"背景色に設定(&G)"},
                       {33197, L"変更しない(&N)"},
                       {33198, L"丸める(&R)"},
                       {33199, L"細める(&F)"},
                       {33200, L"尖らす(&S)"},
                       {33201, L"先端だけ(&T)"},
                       {33202, L"中点から(&M)"},
                       {33203, L"全体に(&W)"},
                       {33183, L"変更しない(&N)"},
                       {33184, L"丸める(&R)"},
                       {33185, L"細める(&F)"},
                       {33186, L"尖らす(&S)"},
                       {33187, L"先端だけ(&T)"},
                       {33188, L"中間から(&M)"},
                       {33189, L"全体に(&W)"},
                       {33190, L"変更しない(&N)"},
                       {33191, L"丸める(&R)"},
                       {33192, L"細める(&F)"},
                       {33193, L"尖らす(&S)"},
                       {33194, L"先端だけ(&T)"},
                       {33195, L"中間から(&M)"},
                       {33196, L"全体に(&W)"},
                       {33046, L"対称(&Y)"},
                       {33047, L"滑らか(&M)"},
                       {33048, L"尖る(&H)"},
                       {33055, L"曲線(&C)"},
                       {33056, L"直線(&L)"},
                       {33087, L"選択を表示(&S)"},
                       {33243, L"選択を非表示(&H)"},
                       {33088, L"全体を表示(&A)"},
                       {33245, L"全体を非表示(&I)"},
                       {33061, L"なし(&N)"},
                       {33062, L"描画色(&F)"},
                       {33063, L"背景色(&B)"},
                       {33064, L"タイル(描画色)(&T)"},
                       {33065, L"タイル(背景色)(&I)"},
                       {33079, L"パスの内側(&P)"},
                       {33080, L"ブラシの内側(&I)"},
                       {33081, L"ブラシの中間(&M)"},
                       {33082, L"ブラシの外側(&O)"},
                       {33083, L"内側をマスク(&A)"},
                       {33084, L"外側をマスク(&S)"},
                       {33236, L"描画色を適用(&D)"},
                       {33239, L"背景色を適用(G)"},
                       {33237, L"描画色に設定(&R)"},
                       {33241, L"背景色に設定(&U)"},
                       {33205, L"全領域を塗る(&L)"},
                       {33107, L"一番上に移動(&T)"},
                       {33108, L"上に移動(&U)"},
                       {33109, L"下に移動(&D)"},
                       {33110, L"一番下に移動(&B)"},
                       {33095, L"選択パスを隠す(&H)"},
                       {33142, L"選択パス以外を隠す(&E)"},
                       {33097, L"隠しているパスを表示(&W)"},
                       {33224, L"描画レイヤーを追加(&Y)"},
                       {33230, L"テキストレイヤーを追加(&E)"},
                       {33209, L"選択パスでレイヤーを作成(&M)"},
                       {33211, L"選択を解除(&A)"}};
// The frame menu test takes all rows but 9 and 10, the two zoom commands, by index, so a new row
// belongs at the end or the indexes there must move with it.
const Item kView[] = {{32920, L"編集モード(&M)"},     {32921, L"ブラシ設定(&S)"},
                      {32922, L"カラー(&C)"},         {32923, L"パレット(&P)"},
                      {32924, L"ブラシリスト(&B)"},   {32925, L"テクスチャリスト(&T)"},
                      {32926, L"レイヤー(&L)"},       {32927, L"プレビュー(&V)"},
                      {32909, L"ウィンドウの表示／非表示(&O)"}, {32934, L"ズームイン(&I)"},
                      {32935, L"ズームアウト(&O)"},   {32929, L"グリッド(&G)"},
                      {33222, L"パス(&A)"}};
const Item kWindow[] = {{32783, L"重ねて表示(&C)"},   {32784, L"並べて表示(&T)"}, {32785, L"アイコンを整列(&A)"},
                        {33253, L"次のウィンドウ(&N)"}, {33254, L"前のウィンドウ(&P)"}, {32780, L"全て閉じる(&L)"}};
const Item kHelp[] = {{33007, L"ヘルプを表示(&H)"}, {33008, L"サイトを表示(&S)"}, {104, L"バージョン(&A)"}};

// The recent lists' placeholders, which the main window handles itself.
const int kRecentPlaceholders[] = {32990, 32992, 32995, 32998};

// The program is found relative to the test's own executable, not the working directory: a test at
// C:\out\tests\e2e.exe gives C:\out\tests\..\bin\orvik2x64.exe. The two output folders must
// therefore stay side by side.
std::wstring BuiltProgram()
{
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring built(module);
    return built.substr(0, built.find_last_of(L'\\')) + L"\\..\\bin\\orvik2x64.exe";
}

bool IsSeparator(HMENU menu, int position)
{
    MENUITEMINFOW info = {};
    // GetMenuItemInfoW requires the structure size to be set beforehand. The rest starts as zero,
    // so a failed call leaves no type flag and the answer is false.
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
    GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &info);
    // An item that opens a submenu counts as a submenu even if it carries the separator flag,
    // which matches the callers that test for a submenu first.
    return (info.fType & MFT_SEPARATOR) && !info.hSubMenu;
}

// Each command of the table in the popup, at any depth, with its label.
template <size_t N>
void ExpectItems(HMENU popup, const Item (&items)[N])
{
    for (const Item& item : items) {
        // Adds the id to each failure message of this round, since the checks below do not name it
        // themselves.
        SCOPED_TRACE(item.id);
        std::vector<int> path = FindMenuItem(popup, item.id);
        // A fatal assertion leaves only this helper: the remaining items of the table go
        // unchecked, but the calling test carries on with its next popup.
        ASSERT_FALSE(path.empty()) << "not in the popup";
        HMENU level = popup;
        // The path holds one position per level and its last entry is the item itself, so only the
        // entries before it are followed as submenus. A path of {4, 1} opens the submenu at 4 and
        // then reads the label at 1; a path of {4} skips the loop and reads the label from the
        // popup.
        for (size_t i = 0; i + 1 < path.size(); i++)
            level = GetSubMenu(level, path[i]);
        EXPECT_EQ(MenuLabel(level, path.back()), item.label);
    }
}

// Separators only part groups of commands: none first, last or beside another, at any depth.
void ExpectSeparatorsBetweenCommands(HMENU popup, const std::wstring& where)
{
    const int count = GetMenuItemCount(popup);
    // GetMenuItemCount gives -1 for an invalid handle, so this stops on a popup that is absent as
    // well as on an empty one. It also keeps position count - 1 below from being negative.
    ASSERT_GT(count, 0) << Narrow(where);
    EXPECT_FALSE(IsSeparator(popup, 0)) << Narrow(where);
    EXPECT_FALSE(IsSeparator(popup, count - 1)) << Narrow(where);
    for (int i = 0; i < count; i++) {
        // Comparing each position with the one before finds a pair anywhere in the popup; position
        // 0 has no neighbour before it.
        if (i > 0)
            EXPECT_FALSE(IsSeparator(popup, i) && IsSeparator(popup, i - 1)) << Narrow(where) << " at " << i;
        // The path of labels grows with each level, so a failure deep in the menu names the whole
        // way to it.
        if (HMENU sub = GetSubMenu(popup, i))
            ExpectSeparatorsBetweenCommands(sub, where + L" > " + MenuLabel(popup, i));
    }
}

// Checks one recent list by its fixed position in the file popup, where separators count as
// positions too. The submenu must hold exactly its placeholder, as the resource has no real
// entries yet.
void ExpectRecentMenu(HMENU file, int position, int placeholder)
{
    HMENU sub = GetSubMenu(file, position);
    ASSERT_TRUE(sub) << "no submenu at " << position;
    ASSERT_EQ(GetMenuItemCount(sub), 1);
    EXPECT_EQ(static_cast<int>(GetMenuItemID(sub, 0)), placeholder);
}

// Owns the loaded menu for the length of a scope. DestroyMenu also destroys the submenus, so
// handles taken with GetSubMenu end with the holder. A failed load leaves a null handle, which the
// tests assert on before they use it.
struct MenuHolder {
    explicit MenuHolder(int resource) : menu(LoadProgramMenu(BuiltProgram(), resource)) {}
    ~MenuHolder()
    {
        if (menu)
            DestroyMenu(menu);
    }
    HMENU menu;
};

// The command table of a main window that has no window, for the ids and names.
class CommandTable {
public:
    // Fills the command list in this process, so ids can be looked up without starting the
    // program.
    CommandTable() { main.CreateCommands(); }
    ~CommandTable()
    {
        // The commands are deleted through this one list. Both lists are then emptied before the
        // main window member is destroyed, which happens after this body, so neither still holds
        // pointers by then.
        for (int i = 0; i < main.commands.GetCount(); i++)
            delete main.commands[i];
        main.commands.RemoveAll();
        main.exLayerProcesses.RemoveAll();
    }
    // The pointer still belongs to the table and is valid only while the table lives.
    CommandProcess* Find(int id) { return main.FindCommand(id); }

private:
    MainWindow main;
};

// Every item of the menu, at every depth, is a command of the table with a name, or a recent list's
// placeholder.
void ExpectCommandsWithNames(HMENU menu, CommandTable& table, const std::wstring& where)
{
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        // Submenus are handled first because GetMenuItemID gives no command id for an item that
        // opens one, only -1, which would be looked up as an unknown command.
        if (HMENU sub = GetSubMenu(menu, i)) {
            ExpectCommandsWithNames(sub, table, where + L" > " + MenuLabel(menu, i));
            continue;
        }
        if (IsSeparator(menu, i))
            continue;
        const int id = static_cast<int>(GetMenuItemID(menu, i));
        bool placeholder = false;
        for (int p : kRecentPlaceholders)
            placeholder = placeholder || p == id;
        // Placeholders are left out before the lookup, as they are not expected to be in the
        // command table.
        if (placeholder)
            continue;
        CommandProcess* process = table.Find(id);
        // A non-fatal check, so that one run reports every unknown command of the menu. The test
        // below it keeps the name from being read through a null pointer.
        EXPECT_TRUE(process) << Narrow(where + L" > " + MenuLabel(menu, i)) << ": no command " << id;
        if (process)
            EXPECT_FALSE(process->GetName().IsEmpty()) << Narrow(where) << ": command " << id << " has no name";
    }
}

} // namespace

// The document menu as the built program holds it: every command of the file, edit, layer, select,
// view, window and help menus in its popup under its own label, the recent lists where the menu
// routine finds them by position, and no separator standing where a command belongs.
TEST(ProgramMenus, DocumentMenuHoldsEveryCommandUnderItsLabel)
{
    MenuHolder holder(kDocumentMenu);
    HMENU bar = holder.menu;
    ASSERT_TRUE(bar);
    // Fatal, because the positions used from here on rely on the full bar. The titles array must
    // have an entry for each position up to this count, as the loop indexes it directly.
    ASSERT_EQ(GetMenuItemCount(bar), MainWindow::kDocumentMenuCount);
    const wchar_t* const titles[] = {L"ファイル(&F)", L"編集(&E)",     L"イメージ(&I)", L"レイヤー(&L)", L"選択(&S)",
                                     L"フィルタ(&T)", L"パス(&P)",     L"表示(&V)",     L"ウィンドウ(&W)", L"ヘルプ(&H)"};
    for (int i = 0; i < MainWindow::kDocumentMenuCount; i++)
        EXPECT_EQ(MenuLabel(bar, i), titles[i]);
    ExpectItems(GetSubMenu(bar, 0), kFile);
    ExpectItems(GetSubMenu(bar, 1), kEdit);
    ExpectItems(GetSubMenu(bar, 3), kLayer);
    ExpectItems(GetSubMenu(bar, 4), kSelect);
    ExpectItems(GetSubMenu(bar, 6), kPath);
    ExpectItems(GetSubMenu(bar, 7), kView);
    ExpectItems(GetSubMenu(bar, 8), kWindow);
    ExpectItems(GetSubMenu(bar, 9), kHelp);
    // Positions 2 and 5, the image and filter popups, are left out: both end with a separator on
    // purpose, which this check would reject. Their exact content is compared in the test of the
    // transforms.
    for (int position : {0, 1, 3, 4, 6, 7, 8, 9})
        ExpectSeparatorsBetweenCommands(GetSubMenu(bar, position), MenuLabel(bar, position));
    // These positions count every entry of the file popup, separators included, so an item added
    // above a recent list shifts it and fails here even if all labels are right.
    ExpectRecentMenu(GetSubMenu(bar, 0), 2, 32995);
    ExpectRecentMenu(GetSubMenu(bar, 0), 6, 32998);
    ExpectRecentMenu(GetSubMenu(bar, 0), 13, 32990);
    ExpectRecentMenu(GetSubMenu(bar, 0), 14, 32992);
    // The four moves share their own submenu.
    const std::vector<int> top = FindMenuItem(GetSubMenu(bar, 3), 32846);
    // Two entries mean one submenu and then the item within it. The assertion also guards the read
    // of top[0], since an id that is not found gives an empty path.
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(MenuLabel(GetSubMenu(bar, 3), top[0]), L"レイヤーを入れ替え(&X)");
}

namespace {

// The command ids of the popup at every depth, with how often each stands there.
void CountIds(HMENU popup, std::map<int, int>& counts)
{
    // All levels add to the same map, so an id that stands both in the popup and in one of its
    // submenus ends with a count of 2.
    for (int i = 0; i < GetMenuItemCount(popup); i++) {
        if (HMENU sub = GetSubMenu(popup, i))
            CountIds(sub, counts);
        else if (!IsSeparator(popup, i))
            counts[static_cast<int>(GetMenuItemID(popup, i))]++;
    }
}

// The submenu label of the popup that holds the id, "" when the id stands in the popup itself.
std::wstring SubmenuOf(HMENU popup, int id)
{
    const std::vector<int> path = FindMenuItem(popup, id);
    // An id that is not found gives an empty path and so the same "" as an id directly in the
    // popup; callers that need the difference must check for the id first.
    if (path.size() < 2)
        return L"";
    HMENU level = popup;
    // Stops one level earlier than a walk to the item would, because the label of a submenu is
    // read from the popup that contains it. For a path of {a, b, c} the loop opens a, and the
    // label is read at b: the innermost submenu is the one reported.
    for (size_t i = 0; i + 2 < path.size(); i++)
        level = GetSubMenu(level, path[i]);
    return MenuLabel(level, path[path.size() - 2]);
}

} // namespace

// The path menu holds every path command once and nothing else, the grouped ones in their submenus.
TEST(ProgramMenus, PathMenuHoldsEachPathCommandOnceInItsSubmenu)
{
    MenuHolder holder(kDocumentMenu);
    ASSERT_TRUE(holder.menu);
    HMENU path = GetSubMenu(holder.menu, 6);
    ASSERT_TRUE(path);
    std::map<int, int> counts;
    CountIds(path, counts);
    // This must come before the loop below, whose counts[item.id] inserts an entry of 0 for an id
    // that is absent and would so change the size. Together the two checks leave no room for an
    // extra command: the number of different ids matches, and each expected one occurs once.
    EXPECT_EQ(counts.size(), sizeof(kPath) / sizeof(kPath[0]));
    for (const Item& item : kPath)
        EXPECT_EQ(counts[item.id], 1) << item.id;
    // A range of ids, both ends included, and the label of the innermost submenu that holds them;
    // an empty label means they stand directly in the path popup.
    struct Group {
        int first;
        int last;
        const wchar_t* submenu;
    };
    // A submenu may need several rows where its ids are not consecutive. Splitting a range is
    // needed only where an id of another submenu lies between, as gaps are skipped by the loop
    // below.
    const Group groups[] = {{33112, 33112, L"交点に制御点を挿入(&N)"}, {33250, 33250, L"交点に制御点を挿入(&N)"},
                            {33127, 33127, L"ブラシ(&B)"},             {33132, 33132, L"ブラシ(&B)"},
                            {33137, 33140, L"ブラシ(&B)"},             {33128, 33131, L"色(&C)"},
                            {33197, 33203, L"筆圧(&P)"},               {33183, 33189, L"前の制御点側(&P)"},
                            {33190, 33196, L"次の制御点側(&N)"},       {33046, 33048, L"方向点(&R)"},
                            {33055, 33056, L"区間(&G)"},               {33087, 33088, L"区間(&G)"},
                            {33243, 33243, L"区間(&G)"},               {33245, 33245, L"区間(&G)"},
                            {33061, 33065, L"塗りつぶし(&F)"},         {33079, 33084, L"塗りつぶし(&F)"},
                            {33236, 33237, L"塗りつぶし(&F)"},         {33239, 33239, L"塗りつぶし(&F)"},
                            {33241, 33241, L"塗りつぶし(&F)"},         {33205, 33205, L"塗りつぶし(&F)"},
                            {33107, 33110, L"入れ替え(&X)"},           {33030, 33038, L""},
                            {33095, 33097, L""},                       {33142, 33142, L""},
                            {33209, 33211, L""},                       {33040, 33040, L""}};
    for (const Group& group : groups) {
        for (int id = group.first; id <= group.last; id++) {
            // Ranges may span numbers that are no command of this popup: 33030 to 33038 covers
            // five commands, and the odd numbers between them are passed over here.
            if (!counts.count(id))
                continue;
            EXPECT_EQ(SubmenuOf(path, id), group.submenu) << id;
        }
    }
}

namespace {

// A popup read back line by line: "id label" for a command, "-" for a separator, "> label" for a
// submenu followed by its own lines indented by two blanks.
std::vector<std::wstring> Lines(HMENU popup, const std::wstring& indent = L"")
{
    // An invalid popup handle gives an empty list, as its item count is -1 and the loop does not
    // run, so a comparison with expected lines fails plainly.
    std::vector<std::wstring> lines;
    for (int i = 0; i < GetMenuItemCount(popup); i++) {
        if (HMENU sub = GetSubMenu(popup, i)) {
            lines.push_back(indent + L"> " + MenuLabel(popup, i));
            // The deeper call already puts the indent on each of its lines, so they are appended
            // unchanged. An item one level down reads "  32959 右に９０度", with the blanks before the
            // id.
            for (const std::wstring& line : Lines(sub, indent + L"  "))
                lines.push_back(line);
        } else if (IsSeparator(popup, i)) {
            lines.push_back(indent + L"-");
        } else {
            lines.push_back(indent + std::to_wstring(GetMenuItemID(popup, i)) + L" " + MenuLabel(popup, i));
        }
    }
    return lines;
}

} // namespace

// The image menu holds the whole-image transforms and the filter menu the two repeat commands, each
// ending with the separator behind which the plug-ins' items follow; the layer menu holds the layer
// transforms between its visibility and merge groups.
TEST(ProgramMenus, TransformAndRepeatCommandsStandInTheirOrder)
{
    MenuHolder holder(kDocumentMenu);
    ASSERT_TRUE(holder.menu);
    // The whole popup is compared, so an added, lost or moved line fails, including the separator
    // at the end.
    const std::vector<std::wstring> image = {
        L"32939 サイズ変更",      L"32946 拡大・縮小",     L"> 回転",
        L"  32959 右に９０度",    L"  32960 左に９０度",   L"  32961 １８０度",
        L"  32954 角度を指定",    L"> 反転",               L"  32952 水平方向",
        L"  32953 垂直方向",      L"32944 切り抜き",       L"-"};
    EXPECT_EQ(Lines(GetSubMenu(holder.menu, 2)), image);
    const std::vector<std::wstring> filter = {L"32942 フィルタの再実行", L"33016 フィルタの再使用", L"-"};
    EXPECT_EQ(Lines(GetSubMenu(holder.menu, 5)), filter);

    // Only a run of lines is compared here, as the rest of the layer popup is covered by its
    // table. The run begins and ends with the neighbouring commands, which pins the transforms to
    // their place between the two groups.
    const std::vector<std::wstring> layer = Lines(GetSubMenu(holder.menu, 3));
    const std::vector<std::wstring> transforms = {
        L"32864 選択レイヤー以外を表示／非表示(&I)",
        L"-",
        L"32962 拡大・縮小",
        L"> 回転",
        L"  32963 右に９０度",
        L"  32964 左に９０度",
        L"  32965 １８０度",
        L"  32966 角度を指定",
        L"> 反転",
        L"  32967 水平方向",
        L"  32968 垂直方向",
        L"-",
        L"32855 下のレイヤーと結合(&M)"};
    auto at = std::find(layer.begin(), layer.end(), transforms[0]);
    ASSERT_NE(at, layer.end());
    // Building a range past the end of the list would be undefined, so the thirteen lines from the
    // found one on must exist before they are copied and compared.
    ASSERT_GE(layer.end() - at, static_cast<long>(transforms.size()));
    EXPECT_EQ(std::vector<std::wstring>(at, at + static_cast<long>(transforms.size())), transforms);
}

// The frame's menu without a document: the file commands that need none, view and help.
TEST(ProgramMenus, FrameMenuHoldsTheCommandsWithoutADocument)
{
    MenuHolder holder(kFrameMenu);
    HMENU bar = holder.menu;
    ASSERT_TRUE(bar);
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    // Entries 3 to 6 of the table are save, save as, save to the clipboard and close; the loop
    // below checks that these ids are absent rather than just unlisted.
    const Item file[] = {kFile[0], kFile[1], kFile[2], kFile[7], kFile[8], kFile[9]};
    ExpectItems(GetSubMenu(bar, 0), file);
    for (int id : {32808, 32807, 32886, 32778})
        EXPECT_TRUE(FindMenuItem(GetSubMenu(bar, 0), id).empty()) << id << " needs a document";
    // Leaves out entries 9 and 10, the zoom commands. ExpectItems takes the length from the array
    // type, so this has to be an array and not a vector.
    const Item view[] = {kView[0], kView[1], kView[2], kView[3], kView[4], kView[5],
                         kView[6], kView[7], kView[8], kView[11], kView[12]};
    ExpectItems(GetSubMenu(bar, 1), view);
    ExpectItems(GetSubMenu(bar, 2), kHelp);
    for (int position = 0; position < 3; position++)
        ExpectSeparatorsBetweenCommands(GetSubMenu(bar, position), MenuLabel(bar, position));
    // The recent lists stand at other positions than in the document menu, where 32990 and 32992
    // are at 13 and 14, because this popup has fewer commands above them.
    ExpectRecentMenu(GetSubMenu(bar, 0), 2, 32995);
    ExpectRecentMenu(GetSubMenu(bar, 0), 6, 32990);
    ExpectRecentMenu(GetSubMenu(bar, 0), 7, 32992);
}

class MenuWalkTest : public ProgramDriverTest {
protected:
    // Opens every popup of the menu bar the program shows with Alt and its mnemonic and closes it
    // again: the program fills and enables each one for the state it is in.
    void OpenEveryPopup(int resource)
    {
        // The resource is loaded here only for the titles and their number; the keys go to the
        // running program. The caller must therefore pass the menu that the program shows at that
        // moment.
        MenuHolder holder(resource);
        ASSERT_TRUE(holder.menu);
        for (int i = 0; i < GetMenuItemCount(holder.menu); i++) {
            const std::wstring title = MenuLabel(holder.menu, i);
            SCOPED_TRACE(Narrow(title));
            ASSERT_TRUE(OpenMenuBarPopup(MenuMnemonic(title)));
            // Two presses are needed: the first closes the popup but leaves the menu bar active,
            // the second leaves the bar, so that the next round starts from the normal state.
            PressKey(VK_ESCAPE);
            PressKey(VK_ESCAPE);
            // Waits until the program has no menu open, as otherwise the next round could take the
            // popup still closing for the one it has just opened.
            ASSERT_TRUE(WaitFor("the popup closes", [&] { return FindOpenMenu(program.Id()) == nullptr; }));
        }
    }
};

// Every popup of both menus opens in the running program, without and with a document, and every
// item of them is a command of the command table that has a name.
TEST_F(MenuWalkTest, EveryItemOfBothMenusIsANamedCommandAndEveryPopupOpens)
{
    // The check against the command table needs no running program, so it comes first and covers
    // both menus from their resources alone.
    CommandTable table;
    for (int resource : {kFrameMenu, kDocumentMenu}) {
        MenuHolder holder(resource);
        ASSERT_TRUE(holder.menu);
        ExpectCommandsWithNames(holder.menu, table, L"menu " + std::to_wstring(resource));
    }

    ASSERT_TRUE(StartProgram());
    // The order follows the program's state: the frame menu has to be walked before a document
    // exists, and the document menu only once the new document is active.
    OpenEveryPopup(kFrameMenu);
    ASSERT_TRUE(ChooseMenuItem(kCommandNew));
    HWND dialog = WaitForDialog("the new-document dialog", L"新規作成");
    ASSERT_TRUE(dialog);
    Press(dialog, IDOK);
    // Confirming the dialog does not mean the document is there yet; waiting for its title makes
    // sure the document menu is the one shown when the second walk begins.
    ASSERT_TRUE(WaitForActive("the new document", L"無題"));
    OpenEveryPopup(kDocumentMenu);
    // The program still answers its menus after the walk.
    ASSERT_TRUE(ChooseMenuItem(kCommandClose));
    ASSERT_TRUE(WaitForNoDocument("closing the document"));
    ASSERT_TRUE(ChooseMenuItem(kCommandExit));
    ASSERT_TRUE(WaitFor("the program ends", [this] { return program.HasEnded(); }, true));
    // Read only after the wait above has seen the program end, since a process that is still
    // running has no final exit code.
    EXPECT_EQ(program.ExitCode(), 0u);
}
