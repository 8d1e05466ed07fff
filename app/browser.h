// The browser: one object holding the open-database state, the column table,
// the record window and the current-cell variables, with the operations of
// the program as its member functions. It draws only through
// console::Console and reaches files and the clock only through
// console::System, so a whole session runs the same on the terminal and on
// the memory console.
//
// Where the operations live:
//   startup.cc      Run, start-up, OpenPair, the column table, UTC.MEM
//   program_end.cc  CloseFiles, ExitProgram, the information screen
//   screen.cc       PaintFrame, PaintClock, PaintStatusLine, ShowError,
//                   PaintWindow, FormatRow, WaitKey
//   browse_loop.cc  BrowseLoop and its key table
//   window.cc       RecordSelected, PositionIndex, EnterRecord/LeaveRecord,
//                   the scrolls, RowUp/RowDown, ShiftLeft/ShiftRight
//   fill.cc         FillWindow and the index check
//   header.cc       PaintHeaderValues
//   cell.cc         EnterCell, LeaveCell
//   field_editor.cc EditLine, PaintEditField, the numeric reformat
//   write_back.cc   the write-back of LeaveRecord, the other indexes of the
//                   data file, ResyncWindow
//   delete_mark.cc  ToggleDeleted
//   selection.cc    SelectRecords and the refill under the new selection
//   column_move.cc  MoveColumn, PaintMovingHeading, RestoreDefaultColumns
//   help_menu.cc    HelpMenu, PaintHelpMenu, MarkMenuItem, EditKeysScreen
//   find.cc         F7 Find and its search key
//   on_air_selection.cc  F9 On the air now, and its refill as the minute
//                   changes
//   selection_line.cc    the selection line of row 2 and the count of the
//                   records a selection holds
//   add_record.cc   Ctrl+N, the new row and its append
//   tune.cc         Ctrl+T and Ctrl+F: the receiver tuned from the records
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/add_record.h"
#include "app/column_table.h"
#include "app/field_places.h"
#include "app/on_air_selection.h"
#include "app/record_window.h"
#include "app/tune.h"
#include "app/utc_offset.h"
#include "console/console.h"
#include "console/system.h"
#include "db/database.h"
#include "db/journal_system.h"
#include "expr/expression_engine.h"
#include "table/table_engine.h"

namespace app {

// The four data-file/index pairs F10 steps through, in order.
inline constexpr std::array<const char*, 4> kDatabasePairs = {"SWSKED TIMESKED", "DXSHOWS TIMEDX",
                                                              "SWSKED SWSKED", "DXSHOWS DXSHOWS"};

// Screen rows of the browse screen.
constexpr int kHeadingRow = 6;
constexpr int kFirstGridRow = 8;
constexpr int kLastGridRow = 23;
constexpr int kStatusRow = 25;

// Numbers of the prompt texts of row 25 (StatusMode).
constexpr int kModeBrowse = 1;
constexpr int kModeScroll = 3;
constexpr int kModeHelpMenu = 4;
constexpr int kModeAnyKey = 5;
constexpr int kModeSelection = 6;
constexpr int kModeMoving = 7;

class Browser {
 public:
  // pair_table names the data-file/index pairs; tests may pass their own.
  // tuner: the receiver Ctrl+T and Ctrl+F tune; nullptr for none.
  Browser(console::Console& console, console::System& system,
          const std::array<const char*, 4>& pair_table = kDatabasePairs,
          radio::Tuner* tuner = nullptr);
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // The whole program from start-up to its end: returns 0 after the exit
  // screen, 1 when the database is missing (after the information screen).
  int Run();

  // The UTC.MEM offset; 0 without the file (the system's UTC is then shown).
  int utc_offset() const { return utc_offset_.value_or(0); }
  int pair_index() const { return pair_index_; }

 private:
  // Start-up and pairing (startup.cc).
  void ReadUtcOffset();
  // Opens the pair PairIndex names, browses it and returns after F10 (with
  // PairIndex moved on) or once the program has ended.
  void OpenPair();
  // REQUIRES: no file open. True when the data file, its information, the
  // index and its key expression all opened; the error line shows why not.
  bool OpenFiles();
  void BuildColumnTable();

  // The ends of the program (program_end.cc).
  void CloseFiles();
  // Closes the files and shows the exit screen; the program has then ended
  // (ended_), and every loop returns to Run. unwritten_record: the record
  // whose edit the end gives up, which the screen names; 0 for none,
  // kUnwrittenNewRecord for a new record not yet appended.
  void ExitProgram(double unwritten_record = 0);
  // The cursor record when Esc now would give up an edit of it: a change of
  // the cell being typed in, or of its other cells, not yet written; else 0.
  double UnwrittenEditRecord() const;
  void ShowInformationScreen();

  // Screen and keyboard (screen.cc).
  void PaintFrame();
  void PaintClock();
  // The UTC clock for the local time of day: local time plus the UTC.MEM
  // offset, or the system's UTC clock without the file.
  UtcClock ReadUtcClock(const std::string& local_time);
  void PaintStatusLine();
  // The selection prompt's panel: the prompt line, the rule and the
  // example box of rows 8 to 21.
  void PaintSelectionPanel();
  void ShowError(table::StatusCode status);
  // Row 25 cleared, then text in 15 on 1 at column 1; stays until the next
  // key (ErrorShown).
  void ShowMessage(const std::string& text);
  void PaintWindow();
  // LineText: the visible columns of the record image (empty for none).
  void FormatRow(const std::string& image);
  // Prints LineText padded or cut to 80 characters at the cursor (LineText
  // is left so).
  void PrintLine(bool line_end);
  // The next key into KeyText/KeyCode, the clock running meanwhile. Esc, or
  // a stop request, ends the program (ended_ is then set); while
  // EscCancels is set, Esc comes back as a key for the dialog to cancel.
  void WaitKey();

  // The main loop (browse_loop.cc).
  void BrowseLoop();
  // False when the key ends the loop (F10).
  bool DispatchExtendedKey();
  void DispatchPlainKey();
  // LeaveRecord, then true when the record's new key was refused (the key
  // is then dropped, KeyRejected cleared).
  bool LeaveRecordRefused();
  // StatusMode 1, PaintStatusLine, PaintWindow.
  void Repaint();
  int LastVisibleColumn() const;
  // LeaveCell and LeaveRecord before F1 to F5, keeping the refill a key
  // move owes for the next vertical move.
  void LeaveForDialog();
  // F8: the cursor record becomes the top row of a refilled window, the
  // cursor on row 1 and the browse prompt shown.
  void CursorRecordToTop();
  // The window refilled from the index entry (key, record), or from record
  // without an index; the cursor on row 1 and the browse prompt shown.
  void RefillFrom(const std::string& key, double record);

  // F7 (find.cc): the prompt on row 25; the first selected record at or
  // after what was typed, in the index's order, becomes the top row with
  // the cursor on it. Nothing found: a message, and nothing moves.
  void Find();

  // F9 (on_air_selection.cc): starts the selection of the records on the
  // air at the UTC minute the clock shows, in place of an F3 selection, or
  // ends it; the window refilled from the top either way.
  void ToggleOnAir();
  // Whether the browse's key wait should hand over kClockTick: an on-the-
  // air selection whose minute has passed, and no edit pending.
  bool OnAirTickDue();
  // kClockTick: the window refilled under the new minute from its top row,
  // the cursor kept on its record while that is still selected.
  void FollowOnAirClock();

  // Ctrl+N (add_record.cc). REQUIRES: the cursor record left. Opens the
  // blank new row at the cursor, the cursor in its first column; refused
  // with a message on a read-only pair.
  void OpenNewRow();
  // The write-back of the new row: appended when something was typed (a
  // refusal holds it open, KeyRejected set), else dropped (NewRow.dropped).
  void LeaveNewRow();
  // After the append of record (with key in the open index): the window
  // refilled in index order around it, the cursor on it.
  void PlaceAppendedRecord(double record, const std::string& key);
  // LeaveRecord for a column shift, which keeps a new row open.
  void KeepNewRowOrLeaveRecord();

  // The selection line (selection_line.cc).
  bool SelectionInForce() const;
  // Row 2: the selection in force and the count it holds, or blank.
  void PaintSelectionLine();
  // Counts the records the selection in force holds, then paints row 2;
  // with selected (db::TestRecordsInOrder's), from what it says.
  void CountSelection(const std::vector<bool>* selected = nullptr);
  // After a change of record from before ("" for a new one) to after: the
  // count moved by what the change did to the record's selection.
  void AdjustSelectionCount(double record, const std::string& before, const std::string& after);

  // Record window and navigation (window.cc).
  bool RecordSelected();
  // Whether the image of record satisfies the selection in force.
  bool ImageSelected(double record, std::string_view image);
  void PositionIndex(const std::string& key, double record);
  void EnterRecord();
  void LeaveRecord();
  void PaintCursorRow(bool entering);
  void ScrollDown(int n);
  void ScrollUp(int n);
  void ScrollToBottom();
  void ScrollToTop();
  // The precondition and start of every scroll towards the bottom (down)
  // or the top: false, after a beep or the error line, when nothing can
  // follow.
  bool ScrollStart(bool down);
  // Reads the next record in the direction and adds it when it is
  // selected; false when the scroll has ended.
  bool ScrollStep(bool down, bool continuous, int& added);
  void ScrollBy(bool down, int n);
  void ScrollToEnd(bool down);
  // The keys the continuous scrolls look at between steps: false on Esc.
  bool PollScrollKeys();
  // Adds the record just read (RecordNumber, IndexKey, CurrentRecord) at
  // the bottom or top of the window; the grid shows it at the next
  // PaintScrolledRows.
  void AddRowAtBottom();
  void AddRowAtTop();
  // Counts a row added at that end of the window, painting those of the
  // other end first.
  void NoteScrolledRow(bool at_bottom);
  // The grid scrolled by the rows added since it was last painted, and
  // those rows painted: before the screen is shown, and at the end of
  // every scroll.
  void PaintScrolledRows();
  // The key a row read now keeps: IndexKey with an index, else "".
  std::string_view RowKey() const;
  void RowUp();
  void RowDown();
  void ShiftLeft();
  void ShiftRight();
  // Moves FirstColumn by step (-1 or 1) and repaints, keeping the cursor
  // column on its field where it can.
  void ShiftView(int step);

  // Window fill (fill.cc); selected, when given, is db::TestRecordsInOrder's
  // for the selection in force.
  void FillWindow(const std::vector<bool>* selected = nullptr);
  // The window from the top of the index, from the keys of the records
  // kept (db/index_order.h) instead of a walk: false, with the window as
  // it was and the index moved, when the walk must fill it.
  bool FillFromKeptKeys(const std::vector<bool>& kept, int& count);
  void ShowOutOfSync();

  // Record selection (selection.cc).
  // The prompt: leaves SelectionText/SelectionCode as they were, cleared,
  // or holding a new logical expression; QuitRequest -1 when cancelled
  // (Esc), else 0.
  void SelectRecords();
  // SelectRecords, then, unless cancelled, the fill from the top under the
  // selection now in force; QuitRequest 0 afterwards.
  void SelectAndRefill();

  // Column arrangement (column_move.cc).
  // F4: moves the cursor's column with Left/Right until Enter accepts the
  // order or Esc restores the one it started with.
  void MoveColumn();
  // One step of MoveColumn: the moving column changes places with its
  // neighbour and the view follows it; a beep at either end of the order.
  void MoveColumnLeft();
  void MoveColumnRight();
  // The heading of the cursor's column blinking (on), or as last painted
  // in the heading colour.
  void PaintMovingHeading(bool on);
  // F5: every column in file order, the first one leftmost under the cursor.
  void RestoreDefaultColumns();
  // The number of columns shown from FirstColumn by PaintWindow's rule.
  int CountVisibleColumns() const;

  // Help menu and edit-keys screen (help_menu.cc).
  // F1: runs the menu and its chosen command; QuitRequest -1 when the exit
  // entry was chosen, else 0.
  void HelpMenu();
  void PaintHelpMenu();
  // Entry MenuItem highlighted (on) or plain.
  void MarkMenuItem(bool on);
  // Carries out the command of a text entry; false for a separator.
  bool RunMenuEntry(int entry);
  // F2: the key list until any key (Esc ends the program).
  void EditKeysScreen();

  // Header values (header.cc).
  void PaintHeaderValues();

  // The cursor cell (cell.cc).
  void EnterCell();
  void LeaveCell();

  // The line editor (field_editor.cc).
  // REQUIRES: the current-cell variables set (EnterCell). Edits FieldValue
  // until a key of EditTerminators, Enter, or Left at the first position
  // (returned as Shift+Tab); returns with KeyText/KeyCode of that key, or at
  // once when the program has ended. A numeric text is reformatted then; a
  // number the field cannot hold is refused on the error line and the
  // editing goes on. False only when a stop request ended the editor on
  // such a number: FieldValue is then the text as typed.
  bool EditLine();
  void PaintEditField();
  // One printable character typed at CursorPosition, checked by FieldType.
  void TypeCharacter(char typed);
  // The key of KeyCode that is neither printable nor a terminator.
  void EditKey();
  void ToggleInsertMode();
  // Column of the cursor in the edit field, as PaintEditField places it.
  int EditCursorColumn() const;

  // Record write-back (write_back.cc).
  // Writes CurrentRecord through the database layer when it differs from
  // the window's image (or a refused write-back is owed), all or nothing
  // with every index entry it moves. Sets KeyRejected when the record stays
  // unwritten; StartKey/StartRecord and OldKey when its entry in the open
  // index moved.
  void WriteBackRecord();
  // CurrentRecord written as record (0 appends it, and record receives its
  // number) through the database layer; a refusal or failure is on the
  // error line with KeyRejected set, and false is returned.
  bool ApplyCurrentRecord(double& record);
  // The handles of the open files, from the database layer (which opens
  // them again after a failed change).
  void TakeHandles();
  // The message of a refused or failed change on the error line.
  void ShowOutcome(const db::Outcome& outcome);
  // The indexes of the pair table that belong to the open data file
  // besides the open one, for the layer to keep in step.
  std::vector<std::string> OtherPairIndexes() const;
  // direction -1 downwards, 0 upwards.
  void ResyncWindow(int direction);
  // Whether key a sorts before key b in the open index: a numeric index
  // orders its keys by value, a character index by their bytes.
  bool KeySortsBefore(const std::string& a, const std::string& b) const;

  // Deletion mark (delete_mark.cc).
  void ToggleDeleted();

  // Receiver tuning (tune.cc).
  // Ctrl+T: the cursor record's frequency to the receiver; row 25 tells
  // its answer, or that none came within kTuneAnswerMillis.
  void TuneCursorRecord();
  // Ctrl+F: follow on or off, shown on row 2.
  void ToggleFollow();
  // While following, at each turn of the browse loop: the cursor record to
  // the receiver unless it was the last one sent.
  void FollowCursor();
  // While the browse waits for a key: an answer that came late, or a
  // followed record the receiver failed (which ends following), on row 25.
  // Returns wait_millis, shortened while an answer may still come.
  int TuneIdle(int wait_millis);
  void PaintFollowState();
  // The request of the cursor record; nullopt with why set when there is
  // none.
  std::optional<radio::TuneRequest> CursorTuneRequest(std::string& why);
  // text on row 25 until the next key, the cursor left where it is.
  void ShowTuneLine(const std::string& text, bool beep);

  console::Console& console_;
  console::System& system_;
  // The engines see the files through the journal system, so that every
  // change the database layer makes is all or nothing.
  db::JournalSystem journal_;
  table::TableEngine tables_;
  expr::ExpressionEngine expressions_;
  db::Database database_;
  const std::array<const char*, 4> pair_table_;
  bool ended_ = false;
  // Set while the browse loop's editor runs on a grid cell: a stop request
  // (a termination signal, a lost terminal) then ends the editor as Enter
  // would and sets stopped_in_cell_, so that the loop writes the edit back
  // before the program ends.
  bool editing_cell_ = false;
  bool stopped_in_cell_ = false;
  // Set while the browse loop waits for its next key (in the cell editor
  // or on an empty row): only there does the clock hand over kClockTick.
  bool waiting_in_browse_ = false;

  // Start-up and pairing.
  int pair_index_ = 0;
  // The hours of UTC.MEM; nothing when it could not be read.
  std::optional<int> utc_offset_;
  int failed_pairs_ = 0;

  // Open-database state.
  std::string current_pair_;
  std::string data_file_name_;
  std::string index_file_name_;
  table::FileHandle data_handle_ = 0;
  table::FileHandle index_handle_ = 0;
  table::StatusCode status_code_ = 0;
  double record_count_ = 0;
  int field_count_ = 0;
  std::string last_update_;
  std::string compiled_key_;
  int16_t index_unique_ = 0;
  bool index_numeric_ = false;  // the open index's keys are numbers
  std::string selection_text_;
  std::string selection_code_;
  // F9's selection, which takes the place of SelectionCode while active,
  // and the records the selection in force holds.
  OnAirSelection on_air_;
  double selected_count_ = 0;
  // Ctrl+N's new row.
  NewRow new_row_;
  int16_t quit_request_ = 0;
  int16_t error_shown_ = 0;
  // -1 while a dialog whose prompt offers Esc "to cancel." reads its keys.
  int16_t esc_cancels_ = 0;

  // Record selection: the selection in force when the prompt opened.
  std::string previous_selection_text_;
  std::string previous_selection_code_;

  // Receiver tuning.
  TuneState tune_;

  // Column arrangement: the order and view a cancelled move goes back to,
  // and the heading last painted blinking.
  std::array<int, kMaxColumns> saved_column_order_{};
  int saved_first_column_ = 1;
  int saved_current_column_ = 0;
  std::string moving_heading_;
  int moving_heading_column_ = 1;

  // Help menu.
  int menu_item_ = 1;
  int menu_width_ = 0;
  int menu_left_ = 0;

  // Screen and keyboard.
  int status_mode_ = kModeBrowse;
  std::string key_text_;
  int key_code_ = 0;
  std::string line_text_;
  // The field FormatRow is placing, kept so that its storage is reused.
  std::string row_value_;
  // Where the fields of the open data file lie in its records, for
  // FormatRow.
  FieldPlaces field_places_;
  std::string column_starts_;
  int visible_column_count_ = 0;
  int first_column_ = 1;
  int current_column_ = 0;

  // Column table and record window.
  ColumnTable columns_;
  RecordWindow window_;
  // The rows added to the window at one end (the bottom or the top) that
  // the grid does not show yet (PaintScrolledRows); more than the window
  // holds count as the whole window.
  int unpainted_rows_ = 0;
  bool unpainted_at_bottom_ = true;
  int current_row_ = 1;
  std::string current_record_;
  int cursor_screen_row_ = kFirstGridRow;
  double record_number_ = 0;
  std::string index_key_;
  std::string start_key_;
  double start_record_ = 0;
  int16_t key_rejected_ = 0;
  std::string old_key_;
  // The refill a key move before F6's toggle owes, for the next LeaveRecord.
  std::string owed_start_key_;
  double owed_start_record_ = 0;

  // Current cell.
  std::string field_value_;
  std::string field_type_;
  int field_length_ = 0;
  int field_decimals_ = 0;
  int field_screen_column_ = 1;
  int field_width_ = 0;
  int16_t upper_case_input_ = 0;
  std::string edit_terminators_;
  int16_t field_number_ = 0;

  // Line editor state, reset at every start of EditLine.
  int cursor_position_ = 1;
  int scroll_offset_ = 1;
  int scroll_step_ = 0;
  std::string saved_value_;
  int16_t insert_mode_ = 0;
  int16_t edit_done_ = 0;
  int16_t field_typed_ = 0;
};

}  // namespace app
