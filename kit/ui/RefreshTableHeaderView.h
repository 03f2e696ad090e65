#pragma once
// The pull-to-refresh header laid above a table's content, in place of the ready-made
// header package: the table's owner forwards the table's scrolls and the end of each drag;
// a pull past kTriggerDistance that ends while nothing is loading triggers the delegate's
// refresh, and the header keeps itself in view (top inset kLoadingInset) until the owner
// reports that loading has finished. Its last-updated text comes from the delegate and is
// remembered in the user defaults.

#include "kit/ui/View.h"

#include <optional>

namespace kit {

class ActivityIndicator;
class Label;
class RefreshTableHeaderView;
class ScrollView;

enum class PullRefreshState { Normal, Pulling, Loading };

class RefreshTableHeaderDelegate {
public:
    virtual ~RefreshTableHeaderDelegate() = default;
    virtual void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& view) = 0;
    [[nodiscard]] virtual bool refreshTableHeaderDataSourceIsLoading(RefreshTableHeaderView& view) = 0;
    // Seconds since 1970; none leaves the text empty.
    [[nodiscard]] virtual std::optional<double> refreshTableHeaderDataSourceLastUpdated(RefreshTableHeaderView& view)
    {
        (void)view;
        return std::nullopt;
    }
};

class RefreshTableHeaderView : public View {
public:
    [[nodiscard]] static std::shared_ptr<RefreshTableHeaderView> create(Rect frame);

    [[nodiscard]] std::shared_ptr<RefreshTableHeaderDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<RefreshTableHeaderDelegate> delegate) { m_delegate = std::move(delegate); }

    // Asks the delegate for the last update and shows it.
    void refreshLastUpdatedDate();
    void refreshScrollViewDidScroll(ScrollView& scrollView);
    void refreshScrollViewDidEndDragging(ScrollView& scrollView);
    void refreshScrollViewDataSourceDidFinishedLoading(ScrollView& scrollView);

    [[nodiscard]] PullRefreshState state() const { return m_state; }
    [[nodiscard]] const std::string& statusText() const;
    [[nodiscard]] const std::string& lastUpdatedText() const;

    static constexpr double kTriggerDistance = 65;
    static constexpr double kLoadingInset = 60;
    static constexpr const char* kLastRefreshKey = "RefreshTableView_LastRefresh";

protected:
    friend class View;
    explicit RefreshTableHeaderView(Rect frame);
    void didCreate() override;

private:
    void setState(PullRefreshState state);
    [[nodiscard]] bool delegateIsLoading();

    std::weak_ptr<RefreshTableHeaderDelegate> m_delegate;
    PullRefreshState m_state = PullRefreshState::Normal;
    std::shared_ptr<Label> m_lastUpdatedLabel;
    std::shared_ptr<Label> m_statusLabel;
    std::shared_ptr<ActivityIndicator> m_activity;
};

}
