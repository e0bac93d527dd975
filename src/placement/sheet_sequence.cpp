/*
 * Runs one order through a row of single-sheet layouts, with one LayoutEvaluator for each distinct
 * sheet size. A round lays out the numbers in remaining_, reads which parts lie inside the sheet,
 * adds them to the totals and the record, restores the layout and hands the leftovers to the next
 * round. The scratch vectors are members shared by all calls, so an object can run only one
 * evaluation at a time. When single_ is set, the rounds are skipped and the one layout answers
 * directly.
 */
#include "placement/sheet_sequence.hpp"

namespace sheetnest {

// The job is held by reference, and a size entry may point at it, so it must outlive this object.
SheetSequenceEvaluator::SheetSequenceEvaluator(const Job& job, const Stock& stock)
    : job_(job), stock_(stock) {
    if (stock_.sheets.empty()) stock_.sheets.push_back({job.sheetLength, job.sheetWidth, 1});
    single_ = stock_.isOneSheetOf(job.sheetLength, job.sheetWidth);
    for (const StockSheet& sheet : stock_.sheets) {
        std::int32_t found = -1;
        for (std::size_t i = 0; i < sizes_.size(); ++i) {
            if (sizes_[i].length == sheet.length && sizes_[i].width == sheet.width) {
                found = static_cast<std::int32_t>(i);
            }
        }
        if (found < 0) {
            const Job* onSheet = &job;
            if (sheet.length != job.sheetLength || sheet.width != job.sheetWidth) {
                // The size entries keep pointers into jobs_; a deque leaves its elements in place
                // as it grows, where a vector could move them.
                jobs_.push_back(jobOnSheet(job, sheet.length, sheet.width));
                onSheet = &jobs_.back();
            }
            sizes_.push_back(
                {sheet.length, sheet.width, onSheet, std::make_unique<LayoutEvaluator>(*onSheet)});
            found = static_cast<std::int32_t>(sizes_.size() - 1);
        }
        sizeOf_.push_back(found);
    }
    // A part is too large when it is too large for every size.
    tooLarge_.assign(static_cast<std::size_t>(job.partCount), 1);
    for (const Size& size : sizes_) {
        const std::vector<char>& large = size.layout->tooLarge();
        // A flag starts at 1 and survives only while every size agrees: too large for the first
        // size but not for the second gives 0.
        for (std::size_t n = 0; n < tooLarge_.size() && n < large.size(); ++n)
            tooLarge_[n] = tooLarge_[n] && large[n];
    }
    placedHere_.assign(static_cast<std::size_t>(job.partCount), 0);
    for (const StockSheet& sheet : stock_.sheets) {
        if (sheet.count != kAsNeeded) countedSheets_ += sheet.count;
    }
}

// Walks the entries with `first` as the number of sheets before each. With counts 2 and 3, sheet 1
// falls in the first entry, sheet 2 in the second (2 < 2 + 3), and sheet 5 gives -1. An as-needed
// entry takes every number that reaches it.
std::int32_t SheetSequenceEvaluator::sizeOfSheet(std::int64_t sheet) const {
    std::int64_t first = 0;
    for (std::size_t i = 0; i < stock_.sheets.size(); ++i) {
        const std::int32_t count = stock_.sheets[i].count;
        if (count == kAsNeeded || sheet < first + count) return sizeOf_[i];
        first += count;
    }
    return -1;
}

void SheetSequenceEvaluator::setAbandon(const std::function<bool()>& abandon) {
    for (Size& size : sizes_)
        size.layout->abandon = abandon;
}

EvaluationResult SheetSequenceEvaluator::evaluate(const PartOrder& order, PlacementRecord* record) {
    abandoned_ = false;
    if (single_) {
        const EvaluationResult result = sizes_[0].layout->evaluate(order, record);
        abandoned_ = sizes_[0].layout->abandoned();
        return result;
    }

    EvaluationResult result;
    PlacementRecord sheetRecord;
    if (record != nullptr) {
        *record = PlacementRecord();
        record->sheetLength = stock_.sheets[0].length;
        record->sheetWidth = stock_.sheets[0].width;
    }
    remaining_.assign(order.begin(), order.end());
    double fullArea = 0.0;  // the area of the used sheets before the last
    double lastLength = 0.0, lastWidth = 0.0;
    for (std::int64_t sheet = 0; !remaining_.empty(); ++sheet) {
        const std::int32_t size = sizeOfSheet(sheet);
        if (size < 0) break;
        LayoutEvaluator& layout = *sizes_[static_cast<std::size_t>(size)].layout;
        const Job& onSheet = *sizes_[static_cast<std::size_t>(size)].job;
        layout.layOut(remaining_);
        if (layout.abandoned()) {
            // Each layOut is paired with a restore, on this way out too, because the same layout
            // serves later sheets and later orders.
            layout.restore();
            abandoned_ = true;
            return result;
        }
        const EvaluationResult measured = layout.measure();
        // Which parts of the order went onto this sheet, and how far they reach.
        next_.clear();
        std::int32_t placedCount = 0;
        double used = 0.0;
        const Box& box = onSheet.sheetBox;
        for (const Part& part : layout.parts()) {
            const auto n = static_cast<std::size_t>(part.partNo);
            if (n >= placedHere_.size()) continue;
            const bool onIt =
                part.insideBox(box.xMin, box.xMax, box.yMin, box.yMax, layout.touch());
            placedHere_[n] = onIt ? 1 : 0;
            if (onIt && part.xMax > used) used = part.xMax;
        }
        // Going through remaining_ rather than the layout's parts keeps the leftovers in their
        // order and counts only parts that were up for this sheet.
        for (const std::int32_t number : remaining_) {
            const auto n = static_cast<std::size_t>(number);
            if (n < placedHere_.size() && placedHere_[n]) {
                ++placedCount;
            } else {
                next_.push_back(number);
            }
        }
        if (placedCount > 0) {
            // A sheet counts in full only once a later one takes parts. With 100 x 50 sheets used
            // to 90 and then 30, the denominator is 90 x 50 = 4500 after the first and 5000 + 30 x
            // 50 = 6500 after the second.
            if (result.sheets > 0) fullArea += lastLength * lastWidth;
            lastLength = onSheet.sheetLength;
            lastWidth = onSheet.sheetWidth;
            result.placedArea += measured.placedArea;
            ++result.sheets;
            const double denominator = fullArea + used * lastWidth;
            result.efficiency = denominator > 0 ? result.placedArea / denominator : 0.0;
            if (record != nullptr) {
                sheetRecord = layout.record();
                // Numbers only the sheets that took parts, so it can be lower than `sheet` when
                // one was passed over empty.
                const auto index = static_cast<std::int32_t>(record->sheets.size());
                record->sheets.push_back(sheetRecord.sheets[0]);
                record->usedLength = used;
                if (record->parts.empty()) record->parts = sheetRecord.parts;
                for (std::size_t i = 0; i < sheetRecord.parts.size(); ++i) {
                    PlacedPart& part = sheetRecord.parts[i];
                    // Only placed parts are copied over, or this sheet would wipe out the places
                    // given on earlier ones.
                    if (!part.placed) continue;
                    part.sheet = index;
                    record->parts[i] = std::move(part);
                }
            }
        }
        layout.restore();
        remaining_.swap(next_);
        // Past the counted sheets every sheet has the size of the last entry: when one of them
        // took nothing, none of them would.
        if (placedCount == 0 && stock_.sheets.back().count == kAsNeeded &&
            sheet >= countedSheets_) {
            // With an as-needed entry sizeOfSheet never gives -1, so this is the way out when the
            // leftovers fit nowhere. An empty counted sheet does not end the loop, as a later size
            // may still take them.
            break;
        }
    }
    // Counts leftovers of the order only; with a record it is replaced by a count over all parts.
    // For 10 parts, an order of 8 and 7 placed, that is 1 without a record and 3 with one.
    result.unplaced = static_cast<std::int32_t>(remaining_.size());
    // Parts in no order are not placed either.
    if (record != nullptr) {
        if (record->parts.empty()) {
            record->parts = sizes_[0].layout->record().parts;
        }
        if (record->sheets.empty()) {
            SheetRecord empty;
            empty.length = stock_.sheets[0].length;
            empty.width = stock_.sheets[0].width;
            record->sheets.push_back(empty);
        }
        std::int32_t unplaced = 0;
        for (const PlacedPart& part : record->parts)
            unplaced += part.placed ? 0 : 1;
        result.unplaced = unplaced;
        record->result = result;
    }
    return result;
}

}  // namespace sheetnest
