import { useEffect, useState } from 'react';
import { invoke } from './bridge';

export function ProbePanel({ title }: { title: string }) {
  const [text, setText] = useState('Loading preferences…');
  useEffect(() => {
    invoke('get_all_user_preferences').then(
      (v) => setText(JSON.stringify(v)),
      (e) => setText(`Error: ${String(e)}`),
    );
  }, []);
  return (
    <div>
      <h1>{title}</h1>
      <pre data-testid="probe">{text}</pre>
    </div>
  );
}
