#include "shell/question_forms.h"

TAskForRangeF::TAskForRangeF() {}
void TAskForRangeF::SetDateFrom(int) {}
void TAskForRangeF::SetDateTo(int) {}
void AskForDateRange(TAskForRangeCallback) {}
std::string RangeDateText(int) {
    return {};
}
TUniFormAskFor::TUniFormAskFor() {}
int TUniFormAskFor::IntegerValue() const {
    return 0;
}
db::Currency TUniFormAskFor::AmountValue() const {
    return {};
}
void TUniFormAskFor::btnOkClick() {}
void AskForText(TAskForCallback, const std::string&, const std::string&, const std::string&) {}
void AskForInteger(TAskForCallback, const std::string&, const std::string&, int, double, double) {}
void AskForAmount(TAskForCallback, const std::string&, const std::string&, db::Currency, double, double) {}
