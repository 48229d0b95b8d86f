import { Box, KeyRound, Mail, type LucideIcon } from 'lucide-react';
import { useState, type FormEvent, type ReactNode } from 'react';
import { useAuthentication } from './AuthenticationProvider';
import styles from './LoginModal.module.css';

interface StepProps {
  title: string;
  subtitle: ReactNode;
  label: string;
  inputId: string;
  type: 'email' | 'text';
  placeholder: string;
  autoComplete: string;
  icon: LucideIcon;
  value: string;
  onChange(value: string): void;
  action: string;
  busyAction: string;
  onSubmit(value: string): void;
  second: ReactNode;
}

function Step(props: StepProps) {
  const { loading, error } = useAuthentication();
  const Icon = props.icon;
  // The main button is disabled while a request runs, and with it the Enter
  // key's submission, so one request at a time goes out.
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!loading) props.onSubmit(props.value.trim());
  };
  return (
    <form className={styles.step} onSubmit={submit} noValidate>
      <div className={styles.header}>
        <h2 className={styles.title}>{props.title}</h2>
        <p className={styles.subtitle}>{props.subtitle}</p>
      </div>
      <div className={styles.body}>
        <div className={styles.inputGroup}>
          <label className={styles.label} htmlFor={props.inputId}>
            {props.label}
          </label>
          <div className={styles.inputRow}>
            <Icon className={styles.inputIcon} size={18} aria-hidden />
            <input
              id={props.inputId}
              className={styles.input}
              type={props.type}
              placeholder={props.placeholder}
              autoComplete={props.autoComplete}
              autoFocus
              value={props.value}
              onChange={(event) => props.onChange(event.target.value)}
            />
          </div>
          {error && <p className={styles.error}>{error}</p>}
        </div>
      </div>
      <div className={styles.footer}>
        <button type="submit" className={styles.primaryButton} disabled={loading}>
          {loading ? props.busyAction : props.action}
        </button>
        {props.second}
      </div>
    </form>
  );
}

/** The three-step sign-in dialog over the whole window; a click beside the box cancels. */
export function LoginModal() {
  const { authState, sendEmail, sendCode, registerDevice, cancel, start } = useAuthentication();
  // The fields live as long as the window and are never cleared.
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [deviceName, setDeviceName] = useState('');

  if (authState !== 'started' && authState !== 'emailSent' && authState !== 'codeSent') return null;

  const cancelButton = (
    <button type="button" className={styles.secondaryButton} onClick={cancel}>
      Cancel
    </button>
  );

  return (
    <div className={styles.backdrop} onClick={(event) => event.target === event.currentTarget && cancel()}>
      <div className={styles.modal} role="dialog" aria-modal="true" aria-label="Sign in">
        {authState === 'started' && (
          <Step
            key="email"
            title="Log In"
            subtitle="Enter your email to sign in or create an account."
            label="Email Address"
            inputId="login-email"
            type="email"
            placeholder="you@example.com"
            autoComplete="email"
            icon={Mail}
            value={email}
            onChange={setEmail}
            action="Continue"
            busyAction="Sending…"
            onSubmit={(value) => void sendEmail(value)}
            second={cancelButton}
          />
        )}
        {authState === 'emailSent' && (
          <Step
            key="code"
            title="Verify Your Email"
            subtitle={
              <>
                We sent a verification code to <strong>{email}</strong>.
              </>
            }
            label="Verification Code"
            inputId="login-code"
            type="text"
            placeholder="Enter code"
            autoComplete="one-time-code"
            icon={KeyRound}
            value={code}
            onChange={setCode}
            action="Verify"
            busyAction="Verifying…"
            onSubmit={(value) => void sendCode(value)}
            second={
              <button type="button" className={styles.backLink} onClick={start}>
                Back to email
              </button>
            }
          />
        )}
        {authState === 'codeSent' && (
          <Step
            key="device"
            title="Register Device"
            subtitle="Enter your device name to register."
            label="Device Name"
            inputId="login-device"
            type="text"
            placeholder="My Device"
            autoComplete="off"
            icon={Box}
            value={deviceName}
            onChange={setDeviceName}
            action="Register"
            busyAction="Registering…"
            onSubmit={(value) => void registerDevice(value)}
            second={cancelButton}
          />
        )}
      </div>
    </div>
  );
}
