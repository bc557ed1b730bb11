// The main window's controls: three pages on a tab strip, the progress bar, the queue list and
// the buttons under it. Sizes of the queue's columns come from twips (1440 to the inch) at
// 96 dpi, the resolution the window was laid out for.

#include "converter/window/main_window.h"
#include "converter/pipeline/pipeline.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "converter/queue/language_list.h"
#include "converter/queue/option_lists.h"
#include "converter/queue/row_story.h"
#include "converter/window/clickable_label.h"
#include "converter/window/desktop_services.h"
#include "converter/window/tip_text.h"

namespace korvane {

namespace {

// A string_view need not end in a null character, so its length is passed along; the bytes are
// read as UTF-8.
QString Qs(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Rounds to the nearest pixel: adding 720, half of 1440, before the integer division turns 4000
// twips (266.67 px) into 267 rather than 266, while 1440 twips give exactly 96. This holds for
// sizes of zero or more.
int TwipsToPx(int twips) {
    return (twips * 96 + 720) / 1440;
}

// Headers of the queue's 26 columns; only four are given a width and seen.
constexpr std::array<const char*, kJobColumns> kHeaders = {
    "File Name",
    "Full Path",
    "Destination Directory",
    "Transcode",
    "Subtitles",
    "Language",
    "Split",
    "Status",
    "Mode",
    "Ignore Sample",
    "Ignore Converted",
    "Delete After",
    "Temp Directory",
    "Output Extension",
    "Source Directory",
    "Use PCM",
    "Use 448kbps",
    "Always Encode Subtitles",
    "Load Subtitles from file",
    "Overscan Compensation",
    "Transcoding Codec",
    "Large Subtitles",
    "Repair AC3",
    "Output Type",
    "Use Old File Format",
    "Transcode DTS",
};

// A queue column the user sees, with its laid-out width in twips. The table below serves three
// places: buildQueueArea reveals and sizes these columns, showQueueChange puts the row's tooltip
// on them, and fitColumns takes their widths as lower bounds.
struct ColumnWidth {
    int column;
    int twips;
};
constexpr ColumnWidth kVisibleColumns[] = {
    {colFileName, 4000}, {colDestDir, 1440}, {colTranscode, 1440}, {colStatus, 2153}};

// A path field: filled by its Browse button, and open to a typed or pasted path.
QLineEdit* PathField() {
    auto* field = new QLineEdit;
    field->setClearButtonEnabled(false);
    // Drops of files belong to the window, which queues them.
    field->setAcceptDrops(false);
    return field;
}

// The destination rows of a page from row at on: its label, the field with its Browse, and
// under them the line that says the typed folder is not there, with "Create Folder" (hidden).
void AddDestinationRows(QGridLayout* grid, int at, QLineEdit*& field, QPushButton*& browse,
                        QLabel*& missing, QPushButton*& create) {
    // The four widgets are created here and handed back through the references, so the caller
    // passes its own ui_ fields. Grid rows at to at + 2 are filled: with at = 2 the label is in
    // row 2, the field and Browse in row 3 and the missing-folder line in row 4, so the page goes
    // on at row 5.
    field = PathField();
    browse = new QPushButton("Browse");
    missing = new QLabel;
    create = new QPushButton("Create Folder");
    grid->addWidget(new QLabel("Destination Directory:"), at, 0, 1, 2);
    grid->addWidget(field, at + 1, 0);
    grid->addWidget(browse, at + 1, 1);
    grid->addWidget(missing, at + 2, 0);
    grid->addWidget(create, at + 2, 1);
    // Hidden widgets take no room in a layout, so this row closes up until they are shown.
    missing->hide();
    create->hide();
}

// Tooltips come in lines a reader takes in at a glance, not one line across the screen.
QString Tip(std::string_view text) {
    return QString::fromStdString(TipLines(text));
}

QCheckBox* Box(const char* caption, const char* tip = nullptr) {
    auto* box = new QCheckBox(caption);
    if (tip) {
        box->setToolTip(Tip(tip));
    }
    return box;
}

// Range may be any sequence whose elements convert to std::string_view. The rows follow the order
// of the entries, so a row's index is also the index of its entry.
template <typename Range>
QComboBox* List(const Range& entries, const char* tip) {
    auto* list = new QComboBox;
    for (std::string_view entry : entries) {
        list->addItem(Qs(entry));
    }
    list->setToolTip(Tip(tip));
    // Long language names would otherwise widen the page past the queue below it.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With this policy the width is worked out from 14 characters, not from the longest entry.
    list->setMinimumContentsLength(14);
    return list;
}

// The donation picture, drawn rather than shipped as a file.
QPixmap DonatePicture() {
    QPixmap picture(110, 30);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xb0, 0x7d, 0x12), 1));
    painter.setBrush(QColor(0xff, 0xc4, 0x39));
    // The half-pixel offset puts the one-pixel outline on pixel centres, from 0.5 to 109.5 across
    // the 110 pixels, so no side is cut off or smeared over two pixels.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 109, 29), 12, 12);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(QColor(0x1a, 0x2a, 0x5e));
    painter.drawText(picture.rect(), Qt::AlignCenter, "Donate");
    return picture;
}

}  // namespace

// Builds the widgets first and then sets the hooks that join the converter to them: how a job's
// calls get back to this thread, how queue changes reach the list, and whether the next job may
// start. The stages come from a function that reads analysisStage whenever it is called, so a
// value set after construction still counts.
MainWindow::MainWindow(StartupEnvironment environment, DesktopServices& desktop)
    : env_(std::move(environment)),
      desktop_(desktop),
      control_(*this, [this] { return ConverterStages(analysisStage); }) {
    buildWindow();
    // Each job runs on a thread of its own; what it tells the window comes as queued events.
    control_.runOnThreads([this](std::function<void()> call) {
        // The call runs when the window's event loop comes to it, and is dropped if the window is
        // gone by then.
        QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
    });
    queue_.setObserver([this](int position, int column) {
        // Widgets may be touched on the window's own thread only, so a change made there is shown
        // at once and any other is posted.
        if (QThread::currentThread() == thread()) {
            showQueueChange(position, column);
            return;
        }
        // A change the worker made: shown on the window's thread, wherever the row stands by
        // then.
        const std::string key = queue_.keyAt(position);
        const std::string text = queue_.column(position, column);
        // The row's key and the text travel with the call, not the position. The key finds the row
        // again if it has moved, say from position 3 to 2, and the text is the one read when the
        // change was reported, even if the column has been set again since. When positionOf gives
        // nothing above 0, nothing is shown.
        QMetaObject::invokeMethod(
            this,
            [this, key, column, text] {
                const int now = queue_.positionOf(key);
                if (now > 0) {
                    showQueueChange(now, column, &text);
                }
            },
            Qt::QueuedConnection);
    });
    // After "quit while busy" the next tick closes the window instead of starting a job.
    control_.mayStart = [this] {
        // Returning false after close() keeps a job from starting while the window goes.
        if (quitprog_) {
            close();
            return false;
        }
        return true;
    };
}

MainWindow::~MainWindow() {
    // A job still running stops, and its thread ends before the window's parts go.
    control_.shutdown();
    // Saved after the shutdown, so what is written is the state the stopped job left behind.
    saveQueue();
}

// The order matters: the pages and the queue area create the widgets in ui_, connectHandlers and
// connectRows are called once those exist, and the size is taken last, when all the contents
// count. Widgets placed in the layouts become children of this window or of its pages, so Qt
// deletes them with it.
void MainWindow::buildWindow() {
    setWindowTitle("korvane v[ver] - PS3 Video Converter by Orvik");
    setWindowIcon(WindowIcon());
    auto* root = new QVBoxLayout(this);
    buildMenu(root);

    ui_.TabStrip1 = new QTabWidget;
    ui_.TabStrip1->addTab(buildFilePage(), "Add File");
    ui_.TabStrip1->addTab(buildDirectoryPage(), "Add Directory");
    ui_.TabStrip1->addTab(buildConfigurationPage(), "Configuration");
    root->addWidget(ui_.TabStrip1);

    ui_.ProgressBar1 = new QProgressBar;
    ui_.ProgressBar1->setRange(0, 100);
    ui_.ProgressBar1->setValue(0);
    ui_.jobinfo = new QLabel;
    // Wide enough for a long queue's line from the start, so the bar beside it keeps its width
    // as the line changes; a longer line (a huge queue) shows whole in the tooltip.
    ui_.jobinfo->setFixedWidth(
        ui_.jobinfo->fontMetrics().horizontalAdvance("Job 888 of 888, about 88 h 88 min left") +
        ui_.jobinfo->fontMetrics().averageCharWidth());
    auto* progress = new QHBoxLayout;
    progress->addWidget(ui_.ProgressBar1, 1);
    progress->addWidget(ui_.jobinfo);
    root->addLayout(progress);
    // The queue takes the room a larger window gives.
    root->addWidget(buildQueueArea(), 1);

    // Timer1 is started further down and ticks twice a second; queuetimer only gets its interval
    // here and is not started by this method.
    ui_.Timer1 = new QTimer(this);
    ui_.Timer1->setInterval(500);
    ui_.queuetimer = new QTimer(this);
    ui_.queuetimer->setInterval(1000);

    connectHandlers();
    connectRows();
    // The constructor sets the converter's hooks after this call. That is early enough, because a
    // timer fires only from the event loop and not while the constructor is still running straight
    // through.
    ui_.Timer1->start();

    // The laid-out size is the smallest; the window may grow, the queue list with it.
    adjustSize();
    // At least 640 px wide (9600 twips), and wider when the contents ask for more; the 0 leaves
    // the height to the size hint.
    setMinimumSize(sizeHint().expandedTo(QSize(TwipsToPx(9600), 0)));
    resize(minimumSize());
}

// Rows 0 and 1 hold the source, AddDestinationRows fills rows 2 to 4, and the last two controls
// share row 5. The empty row 6 takes the spare height, so the others stay together at the top. Add
// File starts disabled, as both path fields are still empty.
QWidget* MainWindow::buildFilePage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    ui_.filesource = PathField();
    ui_.choosefile = new QPushButton("Browse");
    ui_.deletefile = Box("Delete source file after conversion");
    ui_.addfile = new QPushButton("Add File");
    ui_.addfile->setEnabled(false);
    grid->addWidget(new QLabel("Source File:"), 0, 0, 1, 2);
    grid->addWidget(ui_.filesource, 1, 0);
    grid->addWidget(ui_.choosefile, 1, 1);
    AddDestinationRows(grid, 2, ui_.filedest, ui_.choosefiledest, ui_.filedestmissing,
                       ui_.filedestcreate);
    grid->addWidget(ui_.deletefile, 5, 0);
    grid->addWidget(ui_.addfile, 5, 1);
    grid->setRowStretch(6, 1);
    return page;
}

// Laid out like the file page but one row longer: the delete box has row 5 to itself, the three
// scan options share row 6 with Add Directory, and the empty row 7 takes the spare height.
QWidget* MainWindow::buildDirectoryPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    ui_.dirsource = PathField();
    ui_.choosedir = new QPushButton("Browse");
    ui_.deletedir = Box("Delete source directory after conversion");
    ui_.nosamples = Box("Ignore Sample Files");
    ui_.skipexisting = Box("Ignore Already Converted");
    ui_.subdirs = Box("Scan Subdirectories");
    // These three start checked. deletedir is left out of the loop and stays unchecked, so a fresh
    // page does not ask for the source to be deleted.
    for (QCheckBox* box : {ui_.nosamples, ui_.skipexisting, ui_.subdirs}) {
        box->setChecked(true);
    }
    ui_.adddir = new QPushButton("Add Directory");
    ui_.adddir->setEnabled(false);
    grid->addWidget(new QLabel("Source Directory:"), 0, 0, 1, 2);
    grid->addWidget(ui_.dirsource, 1, 0);
    grid->addWidget(ui_.choosedir, 1, 1);
    AddDestinationRows(grid, 2, ui_.dirdest, ui_.choosedirdest, ui_.dirdestmissing,
                       ui_.dirdestcreate);
    grid->addWidget(ui_.deletedir, 5, 0);
    auto* boxes = new QHBoxLayout;
    for (QCheckBox* box : {ui_.nosamples, ui_.skipexisting, ui_.subdirs}) {
        boxes->addWidget(box);
    }
    boxes->addStretch();
    grid->addLayout(boxes, 6, 0);
    grid->addWidget(ui_.adddir, 6, 1);
    grid->setRowStretch(7, 1);
    return page;
}

// The grid has four columns: pairs of label and list side by side in rows 0 to 3, then, across the
// full width, the check boxes (row 4), the temp folder (row 5) and the tip (row 6). Widgets are
// created first and placed afterwards, so a new option needs both its creation and an entry in
// lists or order.
QWidget* MainWindow::buildConfigurationPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);

    ui_.audlang = List(kLanguageEntries,
                       "The sound track to keep: the film's first track in this language, or "
                       "its first track when none is in this language.");
    ui_.transcode = List(kTranscodeEntries,
                         "Whether the picture is encoded again.\n"
                         "Automatic: only when the PS3 cannot play the film's video as it is "
                         "(korvane finds out). Recommended.\n"
                         "Always: every film, which takes much longer.\n"
                         "Never: the video is always copied, even when the PS3 may not play it.");
    ui_.outputtype = List(kOutputTypeEntries,
                          "What korvane makes of each film.\n"
                          "File: one video file in the destination folder (a TS file, or an "
                          "AVI with the XviD codec), split if File Splitting asks.\n"
                          "AVCHD - Disc: a Blu-ray folder tree, DEST/film/BDMV, to burn onto a "
                          "disc the PS3 plays as a film.\n"
                          "AVCHD - USB: the same tree as DEST/film/AVCHD, with clips cut below "
                          "4 GiB for a FAT32 drive; copy the AVCHD folder to the top of a USB "
                          "drive.");
    ui_.sublang = List(kLanguageEntries,
                       "Subtitles in this language are shown when the film's sound is in "
                       "another language: burnt into the picture of a File output, or a "
                       "subtitle track of an AVCHD tree. A film with such subtitles is then "
                       "encoded again whatever Video Transcoding says.\n"
                       "None: no subtitles.");
    // Inserted in front of the languages, so the rows here are one higher than in audlang: the
    // first entry of kLanguageEntries is row 0 there and row 1 here. An index must not be carried
    // from one list to the other.
    ui_.sublang->insertItem(0, "None");
    // Built by hand because List() stores text only. Each row here also carries kib as item data,
    // so the size can be read without parsing the text shown.
    ui_.splitsize = new QComboBox;
    for (const SplitEntry& entry : kSplitEntries) {
        ui_.splitsize->addItem(Qs(entry.text), Qs(entry.kib));
    }
    ui_.splitsize->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ui_.splitsize->setMinimumContentsLength(14);
    ui_.splitsize->setToolTip(
        Tip("Cuts the output into parts no larger than this: FAT32 for a USB drive (at most "
            "4 GB a file), a DVD or Blu-ray size for burning, a Memory Stick size.\n"
            "None: one file, however large."));
    ui_.newfileext = List(kExtensionEntries,
                          "The ending of the output file's name. The file's format stays the "
                          "same whatever the ending. Automatic picks the ending the PS3 plays "
                          "most readily.");
    ui_.vcodec = List(kCodecEntries,
                      "The codec of a picture that is encoded again. MPEG-2 is the quickest; "
                      "x264 gives the best picture for its size but takes longest; XviD makes "
                      "an AVI file.");
    ui_.optionconflict = new QLabel;
    ui_.optionconflict->setWordWrap(true);
    ui_.optionconflict->setStyleSheet("color: #b00000;");
    ui_.optionconflict->hide();
    // This is the one pair of cells the seven lists below leave free: row 3, columns 2 and 3,
    // under Transcoding Codec.
    grid->addWidget(ui_.optionconflict, 3, 2, 1, 2);

    const struct {
        const char* label;
        QComboBox* list;
        int row;
        int column;
    } lists[] = {
        {"Preferred Audio Language:", ui_.audlang, 0, 0},
        {"Video Transcoding:", ui_.transcode, 1, 0},
        {"Output Type:", ui_.outputtype, 2, 0},
        {"Preferred Subtitle Language:", ui_.sublang, 3, 0},
        {"File Splitting:", ui_.splitsize, 0, 2},
        {"Output File Extension:", ui_.newfileext, 1, 2},
        {"Transcoding Codec:", ui_.vcodec, 2, 2},
    };
    // column is the label's place and the list stands just right of it: File Splitting, with row 0
    // and column 2, has its label in column 2 and its list in column 3.
    for (const auto& entry : lists) {
        grid->addWidget(new QLabel(entry.label), entry.row, entry.column);
        grid->addWidget(entry.list, entry.row, entry.column + 1);
    }

    ui_.subalways = Box("Always Encode Subtitles",
                        "Shows the subtitles of Preferred Subtitle Language even when the "
                        "sound is in that language too.");
    ui_.subsrt = Box("Load Subtitles from file",
                     "Takes the subtitles from an SRT or ASS file beside the film with the same "
                     "name, when there is one. Preferred Subtitle Language must name their "
                     "language.");
    ui_.overscan = Box("Overscan Compensation",
                       "Places the subtitles higher in the picture, for TVs that cut off its "
                       "edges (overscan).");
    ui_.largesubs = Box("Large Subtitles", "Draws the subtitle text larger.");
    ui_.nodtsinpcm = Box("Always Transcode DTS",
                         "Converts DTS sound to AC3 (or to PCM with \"Use PCM instead of AC3\") "
                         "in File and AVCHD outputs. Unchecked, DTS goes out as it is, inside "
                         "PCM, and only a DTS sound system plays it.");
    ui_.usepcm = Box("Use PCM instead of AC3",
                     "Sound that is converted becomes PCM instead of AC3: nothing is lost, but "
                     "files grow much larger. Only for sound over HDMI.");
    ui_.use448 = Box("Use 448kbps AC3",
                     "Converted AC3 sound gets 448 kbit/s, for an older decoder that takes no "
                     "higher rate.");
    ui_.usem2ts = Box("Use Old File Format",
                      "Writes the M2TS form of korvane before 2.4.0 (192-byte packets): "
                      "slightly larger files that play better on PCs and on older PS3 "
                      "firmware.");
    ui_.autoupdate = Box("Automatic Update", "Looks for a new version of korvane and offers it.");
    ui_.repairac3 =
        Box("Repair AC3 Crackling", "Enable this to fix crackling sound during playback.");
    // This box goes into no layout, so nothing else would give it a parent. The page has to own
    // it, or it would not be deleted with the page and, once shown, would open as a window of its
    // own. Its checked state can be read and set while it is hidden.
    ui_.repairac3->setParent(page);
    ui_.repairac3->hide();

    auto* boxes = new QGridLayout;
    QCheckBox* const order[] = {ui_.subalways, ui_.subsrt,     ui_.overscan,
                                ui_.largesubs, ui_.nodtsinpcm, ui_.usepcm,
                                ui_.use448,    ui_.usem2ts,    ui_.autoupdate};
    // Fills three rows of three from left to right: i = 4, nodtsinpcm, lands in row 1, column 1.
    // The bound 9 is the length of order, and Label13 takes row 3 below, so a tenth box means
    // changing both.
    for (int i = 0; i < 9; ++i) {
        boxes->addWidget(order[i], i / 3, i % 3);
    }
    // The DTS advice, beside the option it is about, in the words of a hint.
    ui_.Label13 = new QLabel(
        "Without a DTS sound system, check \"Always Transcode DTS\": the PS3 sends DTS on "
        "only to a receiver that decodes it.");
    ui_.Label13->setWordWrap(true);
    ui_.Label13->setStyleSheet("color: grey;");
    boxes->addWidget(ui_.Label13, 3, 0, 1, 3);
    grid->addLayout(boxes, 4, 0, 1, 4);

    ui_.tempdir = PathField();
    ui_.choosetemp = new QPushButton("Browse");
    const QString tempTip =
        Tip("Where korvane keeps a film's working files while it converts it: the film "
            "unpacked from an archive, the sound and video made on the way. It needs plenty "
            "of free room; a local disk is quickest. A FAT drive is refused (no file over "
            "4 GiB).\n"
            "Each job works in a folder of its own in it, removed when the job ends.");
    ui_.tempdir->setToolTip(tempTip);
    ui_.choosetemp->setToolTip(tempTip);
    auto* temp = new QHBoxLayout;
    temp->addWidget(new QLabel("Temp Directory:"));
    temp->addWidget(ui_.tempdir, 1);
    temp->addWidget(ui_.choosetemp);
    grid->addLayout(temp, 5, 0, 1, 4);

    auto* tip = new QLabel("Tip: Hold your mouse over each option to get a detailed description.");
    tip->setStyleSheet("color: grey;");
    grid->addWidget(tip, 6, 0, 1, 4);
    // Spare width goes to the two list columns in equal parts, and the label columns keep the
    // width of their text.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return page;
}

// Stacks the notice line, the list, the buttons and the links from top to bottom. The list alone
// has a stretch factor, so it takes the extra height. The tree serves as a flat table with one
// top-level item for a job, in queue order: item n - 1 shows row n, and showQueueChange relies on
// that.
QWidget* MainWindow::buildQueueArea() {
    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);

    ui_.queuenotice = new QLabel;
    ui_.queuenotice->setWordWrap(true);
    ui_.startqueue = new QPushButton("Start Queue");
    auto* notice = new QHBoxLayout;
    notice->addWidget(ui_.queuenotice, 1);
    notice->addWidget(ui_.startqueue, 0, Qt::AlignTop);
    ui_.queuenotice->hide();
    ui_.startqueue->hide();
    column->addLayout(notice);

    ui_.ListView1 = new QTreeWidget;
    ui_.ListView1->setColumnCount(kJobColumns);
    QStringList headers;
    for (const char* header : kHeaders) {
        headers << header;
    }
    ui_.ListView1->setHeaderLabels(headers);
    ui_.ListView1->setRootIsDecorated(false);
    ui_.ListView1->setUniformRowHeights(true);
    ui_.ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Status, the last column seen, takes the room left; every column seen can be widened.
    ui_.ListView1->header()->setStretchLastSection(true);
    ui_.ListView1->header()->setSectionsMovable(false);
    ui_.ListView1->header()->setSectionResizeMode(QHeaderView::Interactive);
    // The record's other 22 columns are storage: width 0, and hidden so no drag can open them.
    for (int c = 0; c < kJobColumns; ++c) {
        ui_.ListView1->header()->resizeSection(c, 0);
        ui_.ListView1->setColumnHidden(c, true);
    }
    // With all columns hidden, the ones in kVisibleColumns are opened again, so a column added to
    // the record stays out of sight until it is listed there. Their widths add up to 267 + 96 + 96
    // + 144 = 603, which makes the list at least 627 px wide.
    int listWidth = 0;
    for (const ColumnWidth& visible : kVisibleColumns) {
        ui_.ListView1->setColumnHidden(visible.column, false);
        ui_.ListView1->header()->resizeSection(visible.column, TwipsToPx(visible.twips));
        listWidth += TwipsToPx(visible.twips);
    }
    ui_.ListView1->setMinimumSize(listWidth + 24, 170);
    // A path too long for its column keeps both ends: the drive and the film's folder.
    ui_.ListView1->setTextElideMode(Qt::ElideMiddle);
    // Status, the last, follows the window's width; the others are sized by hand or fitted.
    connect(ui_.ListView1->header(), &QHeaderView::sectionResized, this, [this](int column) {
        // Connected after the sizing above, so those resizes do not count. fitting_ is true while
        // fitColumns sets widths itself, and Status moves with the window. What remains is taken
        // as a width set by hand, after which fitColumns leaves the columns alone.
        if (!fitting_ && column != colStatus) {
            columnsSized_ = true;
        }
    });
    // The headers read whole over an empty queue too.
    fitColumns();
    column->addWidget(ui_.ListView1, 1);

    // Over the empty queue: what can be dropped on the window.
    ui_.drophint =
        new QLabel("Drop MKV files, RAR archives, TS recordings or folders here to queue them",
                   ui_.ListView1->viewport());
    ui_.drophint->setAlignment(Qt::AlignCenter);
    ui_.drophint->setWordWrap(true);
    ui_.drophint->setStyleSheet("color: grey;");
    // Clicks pass through the label to the list under it.
    ui_.drophint->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The hint is a child of the viewport and in no layout, so nothing places or sizes it by
    // itself. The filter lets this window see the viewport's events.
    ui_.ListView1->viewport()->installEventFilter(this);

    ui_.stopbtn = new QPushButton("Stop");
    ui_.stopall = new QPushButton("Stop All");
    ui_.pausebtn = new QPushButton("Pause");
    ui_.clearall = new QPushButton("Clear");
    ui_.delitem = new QPushButton("Delete");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button :
         {ui_.stopbtn, ui_.stopall, ui_.pausebtn, ui_.clearall, ui_.delitem}) {
        button->setEnabled(false);
        // The stretch goes in just before Clear, which pushes Clear and Delete to the right, away
        // from the Stop and Pause buttons.
        if (button == ui_.clearall) {
            buttons->addStretch();
        }
        buttons->addWidget(button);
    }
    column->addLayout(buttons);

    ui_.Label15 = new ClickableLabel("No Sound? Static? Click Here");
    ui_.Label15->setStyleSheet("color: #0040c0; text-decoration: underline;");
    ui_.Label15->setCursor(Qt::PointingHandCursor);
    column->addWidget(ui_.Label15);

    auto* bottom = new QHBoxLayout;
    ui_.supportlabel =
        new ClickableLabel("Visit the korvane web site for support and the latest updates!");
    QFont bold = ui_.supportlabel->font();
    bold.setBold(true);
    ui_.supportlabel->setFont(bold);
    ui_.supportlabel->setCursor(Qt::CrossCursor);
    ui_.donate = new ClickableLabel;
    ui_.donate->setPixmap(DonatePicture());
    ui_.donate->setCursor(Qt::CrossCursor);
    bottom->addWidget(ui_.supportlabel);
    bottom->addStretch();
    bottom->addWidget(ui_.donate);
    column->addLayout(bottom);
    return area;
}

// Brings the list in line with one queue change, on the window's thread only. Position 0 means the
// whole list, which is cleared and, for kRowsChanged, filled again. From position 1 on, a negative
// column appends the row and any other column sets that cell. told, when given, is shown instead
// of the queue's present text. The lock is held throughout, so rows cannot move between the reads;
// since the method calls itself, the same thread must be able to take that lock again.
void MainWindow::showQueueChange(int position, int column, const std::string* told) {
    const JobQueue::Lock hold = queue_.lock();
    QTreeWidget* list = ui_.ListView1;
    // saveTimer_ may be null, in which case the change is shown without starting it.
    if (saveTimer_) {
        saveTimer_->start();
    }
    if (position == 0) {
        // Read before clear(), which drops the selection along with the items. The key, unlike the
        // position, still names the same job after a move.
        const std::string selected = selectedKey();
        list->clear();
        if (column == JobQueue::kRowsChanged) {
            // A row moved or went: the list shows the queue again, the same row selected.
            for (int shown = 1; shown <= queue_.count(); ++shown) {
                // A column of -1 takes the appending branch below, so counting up from 1 gives the
                // items the same order as the queue.
                showQueueChange(shown, -1);
                if (queue_.keyAt(shown) == selected) {
                    list->setCurrentItem(list->topLevelItem(shown - 1));
                }
            }
        }
        refreshDropHint();
    } else if (column < 0) {
        // row points at the queue's own record, which is why the lock must still be held here; the
        // item gets copies of the texts. addTopLevelItem puts the item at the end, so a row
        // reported this way has to be the queue's last at that moment.
        const JobRow* row = queue_.at(position);
        auto* item = new QTreeWidgetItem;
        for (int c = 0; c < kJobColumns; ++c) {
            item->setText(c, QString::fromStdString(row->columns[static_cast<size_t>(c)]));
        }
        // The key stays with the item, so the job can be told from it whatever position the row
        // has later.
        item->setData(0, Qt::UserRole, QString::fromStdString(row->key));
        list->addTopLevelItem(item);
        refreshDropHint();
        fitColumns();
    }
    const std::string text = told ? *told : queue_.column(position, column);
    if (position > 0 && column >= 0) {
        // Rows count from 1 and items from 0, so position 3 is item 2. A position the list has no
        // item for gives null and is passed over.
        if (QTreeWidgetItem* item = list->topLevelItem(position - 1)) {
            item->setText(column, QString::fromStdString(text));
        }
    }
    // The row's whole story, readable however narrow its columns are.
    if (const JobRow* row = position > 0 ? queue_.at(position) : nullptr) {
        if (QTreeWidgetItem* item = list->topLevelItem(position - 1)) {
            // Made anew at each change of the row so that the tooltip never lags behind the
            // record, and set cell by cell because tooltips belong to an item's columns.
            const QString story = QString::fromStdString(RowStory(*row));
            for (const ColumnWidth& visible : kVisibleColumns) {
                item->setToolTip(visible.column, story);
            }
        }
        trackProgress(position, column, text);
    }
    // Also called for each row of a rebuild, with column -1. The lock is held during the call, so
    // the receiver must not wait for another thread that needs the queue.
    if (onRowChanged && position > 0) {
        onRowChanged(position, column, text);
    }
}

// Sizes the three seen columns before Status to their contents, within limits, until columnsSized_
// says that the user has set a width by hand.
void MainWindow::fitColumns() {
    if (columnsSized_) {
        return;
    }
    fitting_ = true;
    QTreeWidget* list = ui_.ListView1;
    // Before the window is laid out the viewport may be narrower than the list will ever be, so
    // the minimum width is the least that counts.
    const int room = std::max(list->viewport()->width(), list->minimumWidth());
    // No column takes more than its share, so Status keeps room; each keeps at least the width
    // it was laid out with.
    const struct {
        int column;
        int share;  // percent of the list's width at most
    } fits[] = {{colFileName, 35}, {colDestDir, 40}, {colTranscode, 15}};
    for (const auto& fit : fits) {
        int laidOut = 0;
        for (const ColumnWidth& visible : kVisibleColumns) {
            if (visible.column == fit.column) {
                laidOut = TwipsToPx(visible.twips);
            }
        }
        list->resizeColumnToContents(fit.column);
        // resizeColumnToContents has just applied the width the contents need, so it is read back
        // from the header, with one average character added as a margin.
        const int content =
            list->header()->sectionSize(fit.column) + list->fontMetrics().averageCharWidth();
        // The upper bound is raised to laidOut because std::clamp needs its low bound to be no
        // greater than its high one. With room 627, File Name's share is 219, less than its
        // laid-out 267, so it stays at 267. With room 1000 the bounds are 267 and 350, and a
        // content width of 400 gives 350.
        list->header()->resizeSection(
            fit.column, std::clamp(content, laidOut, std::max(laidOut, room * fit.share / 100)));
    }
    // Cleared only now, because the header reports the resizes above while they happen and the
    // handler must still find the flag set.
    fitting_ = false;
}

// A stored setting takes the place of the built-in address. contains() decides, not the stored
// text, so the built-in address is used only when the key is absent.
std::string MainWindow::SupportAddress() {
    SettingsStore store;
    return store.contains("supportpage") ? store.get("supportpage") : "https://korvane.org/support";
}

// Chooses in the same way as SupportAddress, under a key of its own, so either address can be
// replaced without the other.
std::string MainWindow::DonateAddress() {
    SettingsStore store;
    return store.contains("donatepage") ? store.get("donatepage") : "https://korvane.org/donate";
}

}  // namespace korvane
