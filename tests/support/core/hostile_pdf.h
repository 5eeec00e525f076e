#pragma once

#include <QByteArray>

// Small PDFs built to exhaust a reader that trusts them.
namespace HostilePdf {

// One page whose single content stream inflates to `decodedBytes` of filled
// one-point squares ("0 0 1 1 re f"), stored Flate-compressed (about a
// thousandth of that).
QByteArray compressionBomb(long long decodedBytes);

// One page of `side` x `side` points with a square in its top-left corner.
QByteArray pageOfSide(double side);

// A page tree of `levels` levels in which every level's node has two kids that
// both list the same node of the level below: 3 objects a level declaring
// 2^levels pages, with consistent counts. Each shared node's /Parent names the
// first kid that lists it.
QByteArray sharedKidsTree(int levels);

// One page object listed `times` times in the root's /Kids, with that count.
QByteArray repeatedPage(int times);

} // namespace HostilePdf
