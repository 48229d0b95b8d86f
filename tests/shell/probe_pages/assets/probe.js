// Test page: asks the probe for the next script to run, runs it and reports
// the outcome, for as long as the page lives.
const bridge = window.__KESTRUNE__;
window.invoke = (cmd, args) => bridge.invoke(cmd, args);

async function serve() {
  for (;;) {
    const script = await bridge.invoke('probe_next', {});
    let outcome;
    try {
      outcome = { ok: true, value: await (0, eval)(script) };
    } catch (error) {
      outcome = { ok: false, value: String(error) };
    }
    if (outcome.value === undefined) outcome.value = null;
    await bridge.invoke('probe_report', { outcome });
  }
}
serve();
