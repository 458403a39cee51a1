#pragma once
// What the machine must hold, kept apart from the installer's code and as plain as it can be: which
// products stand installed, which have a dead run waiting, and the links' line. The line is the latest
// write still standing: the user's own choices always stand, a product's only while its install stands.
// A dead run's writes are unknown until it is finished: while one waits the line is not known. The links'
// record lists the runs that took the line: each standing install's, in turn, until its product leaves.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sequences {

class ReferenceModel {
public:
    enum class Dead { kNone, kInstall, kRemoval };
    struct Product {
        bool installed = false;
        int version = 0;   // of its standing install
        int wroteAt = -1;  // when its standing install took the line
        Dead dead = Dead::kNone;
        bool unreadable = false;
    };

    ReferenceModel(const std::vector<std::string>& products, std::string line) : initialLine_(std::move(line))
    {
        for (const std::string& name : products) products_[name];
    }

    const Product& Of(const std::string& product) const { return products_.at(product); }
    const std::map<std::string, Product>& Products() const { return products_; }

    // Every dead run a setup can read is finished: an install rolled back, a removal ended.
    void FinishReadableDeadRuns()
    {
        for (auto& [name, product] : products_)
            if (!product.unreadable) Finish(product);
    }
    // One dead run was found finished (a setup killed in turn had finished it).
    void Finished(const std::string& product) { Finish(products_.at(product)); }

    void Installed(const std::string& product, int version)
    {
        Product& p = products_.at(product);
        p.installed = true;
        p.version = version;
        p.wroteAt = ++clock_;
        runs_.push_back(product);
    }
    void Removed(const std::string& product)
    {
        Product& p = products_.at(product);
        p.installed = false;
        p.version = 0;
        p.wroteAt = -1;
        runs_.erase(std::remove(runs_.begin(), runs_.end(), product), runs_.end());
    }
    void DiedInstalling(const std::string& product)
    {
        ++clock_;
        products_.at(product).dead = Dead::kInstall;
    }
    void DiedRemoving(const std::string& product)
    {
        Removed(product);
        products_.at(product).dead = Dead::kRemoval;
    }
    void UserChose(const std::string& handler) { userWrites_[++clock_] = handler; }
    void SetUnreadable(const std::string& product, bool unreadable) { products_.at(product).unreadable = unreadable; }

    bool AnyDead() const
    {
        for (const auto& [name, product] : products_)
            if (product.dead != Dead::kNone) return true;
        return false;
    }
    bool AnyInstalled() const { return Installed() > 0; }
    int Installed() const
    {
        int installed = 0;
        for (const auto& [name, product] : products_) installed += product.installed ? 1 : 0;
        return installed;
    }
    // The products of the runs on the links' list, in order (unknown while a dead run waits).
    const std::vector<std::string>& LinkRuns() const { return runs_; }
    // The handler the line names (empty: no line); none while a dead run waits.
    std::optional<std::string> Line(const std::string& ours) const
    {
        if (AnyDead()) return std::nullopt;
        int latest = -1;
        std::string line = initialLine_;
        for (const auto& [at, handler] : userWrites_)
            if (at > latest) latest = at, line = handler;
        for (const auto& [name, product] : products_)
            if (product.installed && product.wroteAt > latest) latest = product.wroteAt, line = ours;
        return line;
    }

private:
    static void Finish(Product& product) { product.dead = Dead::kNone; }

    std::string initialLine_;
    std::map<std::string, Product> products_;
    std::map<int, std::string> userWrites_;
    std::vector<std::string> runs_;
    int clock_ = 0;
};

}  // namespace sequences
