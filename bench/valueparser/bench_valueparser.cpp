// Nanoseconds per word of the channel value parser, beside QByteArray::toDouble (what the reader
// calls today) and bare std::from_chars (the floor of the parser's fast path), on a mix of words
// as a controller writes them: speeds, torques, temperatures, small exponents, integers, zeros.
// The three run in alternating rounds, in a rotating order, so that load from elsewhere on the
// machine falls on all of them; each figure is the median of the rounds with its spread.
//   bench_valueparser [rounds (31)] [parser|qt|from_chars: run only that one, for callgrind]

#include "valueparser.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

namespace {
constexpr int wordCount = 4096;
// Passes over the mix per round: about a millisecond each, long enough for the clock.
constexpr int passesPerRound = 20;

QByteArrayList controllerWords()
{
    // A fixed seed: every run measures the same words.
    QRandomGenerator random(104);
    QByteArrayList words;
    words.reserve(wordCount);
    for (int i = 0; i < wordCount; ++i) {
        const double u = random.generateDouble();
        switch (i % 8) {
        case 0: // engine speed in rad/s, as the simulator prints it
        case 1:
            words.append(QByteArray::number(700 * u, 'g', 10));
            break;
        case 2: // torque, either sign
            words.append(QByteArray::number(1000 * u - 500, 'g', 10));
            break;
        case 3: // temperatures with one decimal
            words.append(QByteArray::number(20 + 100 * u, 'f', 1));
            break;
        case 4: // small quantities in exponent form
            words.append(QByteArray::number(u * 1e-4, 'g', 2));
            break;
        case 5: // gear, mode, output bits
            words.append(QByteArray::number(random.bounded(256)));
            break;
        case 6: // fractions
            words.append(QByteArray::number(u - 0.5, 'g', 4));
            break;
        case 7: // idle channels
            words.append(QByteArray("0"));
            break;
        }
    }
    return words;
}

struct Contender
{
    const char *name;
    double (*parseAll)(const QByteArrayList &words);
};

double sumWithParser(const QByteArrayList &words)
{
    double sum = 0;
    for (const QByteArray &word : words) {
        if (const std::optional<double> value = Protocol::parseChannelValue(word))
            sum += *value;
    }
    return sum;
}

double sumWithQt(const QByteArrayList &words)
{
    double sum = 0;
    for (const QByteArray &word : words) {
        bool ok = false;
        const double value = word.toDouble(&ok);
        if (ok)
            sum += value;
    }
    return sum;
}

double sumWithFromChars(const QByteArrayList &words)
{
    double sum = 0;
    for (const QByteArray &word : words) {
        double value = 0;
        const char *end = word.constData() + word.size();
        const std::from_chars_result result = std::from_chars(word.constData(), end, value);
        if (result.ec == std::errc() && result.ptr == end)
            sum += value;
    }
    return sum;
}

const Contender contenders[] = {
    { "parser", &sumWithParser },
    { "qt", &sumWithQt },
    { "from_chars", &sumWithFromChars },
};
constexpr int contenderCount = int(std::size(contenders));

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The spread as the range between the quartiles, with the extremes beside it.
void printFigure(const char *label, const std::vector<double> &values)
{
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    std::printf("%-34s median %7.2f  quartiles %7.2f-%7.2f  range %7.2f-%7.2f\n", label,
                median(sorted), sorted[n / 4], sorted[(3 * n) / 4], sorted.front(), sorted.back());
}
} // namespace

int main(int argc, char *argv[])
{
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 31;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const QByteArrayList words = controllerWords();

    // Each contender must read the same numbers, or the figures compare different work.
    const double expected = sumWithQt(words);
    for (const Contender &contender : contenders) {
        if (contender.parseAll(words) != expected) {
            std::fprintf(stderr, "%s reads the mix differently from Qt\n", contender.name);
            return 1;
        }
    }

    volatile double sink = 0;
    std::vector<double> nanoseconds[contenderCount];
    std::vector<double> ratioToQt;
    std::vector<double> ratioToFromChars;
    for (int round = 0; round < rounds; ++round) {
        double thisRound[contenderCount] = {};
        for (int k = 0; k < contenderCount; ++k) {
            const int c = (round + k) % contenderCount;
            if (!only.isEmpty() && only != contenders[c].name)
                continue;
            QElapsedTimer timer;
            timer.start();
            for (int pass = 0; pass < passesPerRound; ++pass)
                sink = sink + contenders[c].parseAll(words);
            thisRound[c] = double(timer.nsecsElapsed()) / (double(passesPerRound) * wordCount);
            nanoseconds[c].push_back(thisRound[c]);
        }
        if (only.isEmpty()) {
            ratioToQt.push_back(thisRound[0] / thisRound[1]);
            ratioToFromChars.push_back(thisRound[0] / thisRound[2]);
        }
    }

    std::printf("%d words as a controller writes them, %d rounds of %d passes, ns per word:\n",
                wordCount, rounds, passesPerRound);
    const char *labels[contenderCount]
        = { "parseChannelValue", "QByteArray::toDouble (baseline)", "std::from_chars (floor)" };
    for (int c = 0; c < contenderCount; ++c) {
        if (!nanoseconds[c].empty())
            printFigure(labels[c], nanoseconds[c]);
    }
    if (!ratioToQt.empty()) {
        printFigure("ratio parser / toDouble (per round)", ratioToQt);
        printFigure("ratio parser / from_chars", ratioToFromChars);
    }
    return 0;
}
