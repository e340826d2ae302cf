// The index page's starting view, the same markup the page carries before its scripts run.
export function StartingView() {
  return (
    <div className="vantorel-starting-view">
      <div className="vantorel-starting-column">
        <span className="vantorel-starting-mark" aria-hidden="true">
          <img className="brand-mark-light" src="/brand/vantorel-mark-light.png" width={223}
            height={262} alt="" loading="lazy" />
          <img className="brand-mark-dark" src="/brand/vantorel-mark-dark.png" width={223}
            height={262} alt="" loading="lazy" />
        </span>
        <h1 className="vantorel-starting-title">Starting Vantorel</h1>
        <p className="vantorel-starting-body">Connecting to the local Git engine…</p>
      </div>
    </div>
  );
}
