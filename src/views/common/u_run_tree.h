#pragma once
// The runs of several objects (box statistics, run diagnostics) grouped into
// one entry per object: the entries follow the order in which their objects
// first appear among the runs, each lists its runs in their order and holds
// their sum. What a sum is (which bands, how averages mix) is the caller's
// rule; the walk is the same everywhere.
//
// Info: object_sn, Fstats (runs, not owned) and FStat (the sum, with
// FObjectSN); Stat: FObjectSN.

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

template <class Info, class Stat, class Combine>
void GroupRunsByObject(const std::vector<std::unique_ptr<Stat>>& runs, std::vector<std::unique_ptr<Info>>& objects,
                       Combine combine)
{
    objects.clear();
    QHash<QString, Info*> bySn;
    for (const auto& run : runs) {
        Info*& info = bySn[run->FObjectSN];
        if (!info) {
            auto n = std::make_unique<Info>();
            n->object_sn = run->FObjectSN;
            n->FStat = std::make_unique<Stat>();
            n->FStat->FObjectSN = run->FObjectSN;
            info = n.get();
            objects.push_back(std::move(n));
        }
        info->Fstats.push_back(run.get());
    }
    for (const auto& o : objects)
        for (const Stat* run : o->Fstats)
            combine(*o->FStat, *run);
}
