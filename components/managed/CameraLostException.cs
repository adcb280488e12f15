using System;

namespace OrvixManaged
{
    /// <summary>
    /// The camera stopped answering (unplugged, powered off, its process gone); every later call
    /// on it fails the same way at once.
    /// </summary>
    public class CameraLostException : InvalidOperationException
    {
        public CameraLostException(string message) : base(message)
        {
        }
    }
}
