#pragma once
// The administration's rules that depend on what an object is (its
// description or criterion): the one place the windows of administration ask.

#include <QString>

struct TqorAdminRules {
    // The journal of an "Ice Cube" offers the print of its freezing course.
    static bool PrintsFreezingCourse(const QString& objectDescription);
    // The journal of a "Parní sterilizátor" (steam steriliser) offers the
    // print of its sterilisation course.
    static bool PrintsSterilisationCourse(const QString& objectDescription);
    // A blast freezer ("zmrazovač"): its runs are evaluated into the
    // journal's texts before the journal is shown.
    static bool EvaluatesFreezerRuns(const QString& criterion2);
};
