#pragma once

#include "support/WindowFixture.h"
#include "toolkit/Boxes.h"

// A window test that brings its own catalogue: the boxes of the show are the test's to see.
class OwnCatalogueWindowFixture : public WindowFixture {
protected:
    bool passOverCatalogueWarning() const override { return false; }
    // A box of the show that the test does not expect is recorded, not left waiting.
    void beforeShow() override {
        toolkit::Boxes::setNextAnswer(toolkit::BoxAnswer::Ok);
        toolkit::Boxes::setNextAnswer(toolkit::BoxAnswer::Ok);
    }
};
